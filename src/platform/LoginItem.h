#pragma once

#include <filesystem>
#include <string>

#include "platform/Defaults.h"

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

// Starts Brimwell at login by default, once per user: records "loginDefaultApplied" in
// `defaults`, then writes the entry, unless the settings already say it was done or an earlier
// start shows in Brimwell's settings folder (it exists, whatever it holds: settings that could
// not be read, a set-aside copy) or in the autostart entry (present in any state). So a user
// who deleted the entry keeps it deleted when the settings start afresh. A write that fails is
// not retried.
void applyDefault(Defaults& defaults, const std::filesystem::path& program);

// The Exec value that starts `program`, quoted as desktop entries require.
std::string execLine(const std::filesystem::path& program);

}  // namespace brimwell::platform::LoginItem
