#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// Whole-file reads and atomic whole-file writes. A writer puts the new bytes into a
// temporary file in the target's folder, flushes it to disk and renames it over the target,
// so a reader at any moment sees either the old file or the new one, never a mix.
namespace brimwell::platform::AtomicFile {

// What `readOrThrow` and `write` throw: the sentence a person reads ("Couldn't write PATH:
// Permission denied"), with the reason alone ("Permission denied") for callers that word their
// own sentence.
class Error : public std::runtime_error {
public:
    Error(const std::string& sentence, std::string reason)
        : std::runtime_error(sentence), reason_(std::move(reason)) {}
    const std::string& reason() const { return reason_; }

private:
    std::string reason_;
};

// What `readOrThrow` throws for a file larger than it was asked to read.
class TooLarge : public Error {
public:
    using Error::Error;
};

constexpr size_t unlimited = static_cast<size_t>(-1);

// The whole file, or nothing when it cannot be opened or read (no permission...), is not a
// regular file (a folder, a FIFO, a device: those are never read, and nothing waits for them) or
// holds more than `most` bytes (then at most that much is read).
std::optional<std::string> read(const std::filesystem::path& path, size_t most = unlimited);

// The whole file; throws Error with a description a person can read ("Couldn't
// read …: Permission denied", "…: not a regular file") when it cannot be opened or read, or is
// not a regular file, and TooLarge when it holds more than `most` bytes.
std::string readOrThrow(const std::filesystem::path& path, size_t most = unlimited);

// Replaces `path` with `bytes`. The folder must exist. An existing file keeps its permission
// bits; a new one gets `newMode` (less the umask). When `path` is a symbolic link the file it
// points to is replaced and the link is kept. Throws Error with a description a person can
// read ("Couldn't write …: Permission denied") and leaves no temporary file behind.
void write(const std::filesystem::path& path, std::string_view bytes, unsigned newMode = 0644);

// Removes the temporary files that writes of `path` left behind when the process was killed
// half-way (".NAME.XXXXXX" beside it). Only for a caller that knows no write of `path` is under
// way; errors are ignored.
void removeLeftovers(const std::filesystem::path& path);

}  // namespace brimwell::platform::AtomicFile
