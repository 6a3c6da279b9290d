#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Whole-file reads and atomic whole-file writes. A writer puts the new bytes into a
// temporary file in the target's folder, flushes it to disk and renames it over the target,
// so a reader at any moment sees either the old file or the new one, never a mix.
namespace brimwell::platform::AtomicFile {

// The whole file, or nothing when it cannot be opened or read (no permission...) or is not a
// regular file (a folder, a FIFO, a device): those are never read, and nothing waits for them.
std::optional<std::string> read(const std::filesystem::path& path);

// The whole file; throws std::runtime_error with a description a person can read ("Couldn't
// read …: Permission denied", "…: not a regular file") when it cannot be opened or read, or is
// not a regular file.
std::string readOrThrow(const std::filesystem::path& path);

// Replaces `path` with `bytes`. The folder must exist. An existing file keeps its permission
// bits; a new one gets `newMode` (less the umask). When `path` is a symbolic link the file it
// points to is replaced and the link is kept. Throws std::runtime_error with a description a
// person can read ("Couldn't write …: Permission denied") and leaves no temporary file behind.
void write(const std::filesystem::path& path, std::string_view bytes, unsigned newMode = 0644);

}  // namespace brimwell::platform::AtomicFile
