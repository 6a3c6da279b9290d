#pragma once

#include <filesystem>
#include <string>

// Starting Brimwell when the user logs in, through the XDG autostart entry
// $XDG_CONFIG_HOME/autostart/brimwell.desktop that every desktop session reads.
namespace brimwell::platform::LoginItem {

// The entry exists and does not say Hidden=true (which is how a desktop's own settings switch
// an autostart entry off without deleting it).
bool enabled();

// Writes the entry so that the session starts `program` (an absolute path). Throws
// std::runtime_error with a description a person can read when it cannot be written.
void enable(const std::filesystem::path& program);

// Removes the entry; nothing to do when there is none. Throws like `enable`.
void disable();

// The Exec value that starts `program`, quoted as desktop entries require.
std::string execLine(const std::filesystem::path& program);

}  // namespace brimwell::platform::LoginItem
