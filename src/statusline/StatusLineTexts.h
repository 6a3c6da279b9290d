#pragma once

#include <string>

#include "platform/Translate.h"
#include "statusline/StatusLineSetup.h"

// The words that report the status-line installer's outcome and state to people, shared by the
// panel's settings section and the command line. The constants are English: translate them
// where they show.
namespace brimwell::statusline::StatusLineTexts {

inline constexpr const char* installed = platform::translatable(
    "Done. Your usage appears the next time Claude Code updates its status line (within a "
    "minute while it's open).");
inline constexpr const char* removed =
    platform::translatable("Removed. Your settings are back the way they were.");
// `remove` found someone else's status line (or none) where ours was, and left it.
inline constexpr const char* leftAlone = platform::translatable(
    "Claude Code's status line isn't Brimwell's any more, so your settings are left as they are. "
    "Brimwell's script and its saved copy of your earlier status line are deleted.");
// Claude Code's managed settings set a status line that wins over the user's settings.
inline constexpr const char* managed = platform::translatable(
    "Claude Code's managed settings set their own status line, so plan usage can't reach "
    "Brimwell.");
// `install` went through, but managed settings keep the script from running.
inline constexpr const char* installedButManaged = platform::translatable(
    "Installed, but it won't run: Claude Code's managed settings set their own status line, so "
    "plan usage can't reach Brimwell.");
// `remove` found nothing of ours.
inline constexpr const char* nothingToRemove =
    platform::translatable("Nothing to remove: Brimwell's status line isn't installed.");

// "Couldn't change Claude Code's settings: " followed by the error's description.
std::string failure(const std::string& description);

// A removal that dealt with the settings but left files of Brimwell's behind: what became of
// the settings, and which files are left and why.
std::string leftovers(const StatusLineSetup::Leftovers& leftovers);

// The explanation shown for a state before any install or removal was tried; folders are
// named as they are in use.
std::string note(const StatusLineSetup::State& state);

}  // namespace brimwell::statusline::StatusLineTexts
