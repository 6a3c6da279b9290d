#include "statusline/StatusLineTexts.h"

#include "platform/Paths.h"
#include "platform/Translate.h"

namespace brimwell::statusline::StatusLineTexts {

std::string failure(const std::string& description) {
    // TRANSLATORS: %s is the reason, "Couldn't write …: Permission denied".
    return platform::fill(platform::translate("Couldn't change Claude Code's settings: %s"),
                          {description});
}

std::string leftovers(const StatusLineSetup::Leftovers& leftovers) {
    const char* text =
        leftovers.done() == StatusLineSetup::Removal::removed
            // TRANSLATORS: %s names the files left, each with its reason in brackets.
            ? platform::translatable(
                  "Your settings are back the way they were, but Brimwell "
                  "couldn't delete %s. Delete what is left yourself.")
            // TRANSLATORS: %s names the files left, each with its reason in brackets.
            : platform::translatable(
                  "Claude Code's status line isn't Brimwell's any more, so "
                  "your settings are left as they are, but Brimwell couldn't "
                  "delete %s. Delete what is left yourself.");
    return platform::fill(platform::translate(text), {leftovers.left()});
}

std::string note(const StatusLineSetup::State& state) {
    using Kind = StatusLineSetup::State::Kind;
    if (state.managed) return platform::translate(managed);
    switch (state.kind) {
        case Kind::installed:
            return platform::translate(
                "Claude Code reports your 5-hour and weekly usage to Brimwell.");
        case Kind::none:
            // TRANSLATORS: %s is Claude Code's folder, "~/.claude".
            return platform::fill(
                platform::translate("Adds a small script to %s and one setting so Claude Code "
                                    "can report your 5-hour and weekly usage."),
                {platform::Paths::shown(platform::Paths::claudeDir())});
        case Kind::unreadable:
            // TRANSLATORS: %s is Claude Code's settings file.
            return platform::fill(platform::translate("%s couldn't be read, so it's left alone."),
                                  {platform::Paths::shown(StatusLineSetup::settingsPath())});
        case Kind::other:
            return platform::translate(
                "Turning this on keeps your current status line; it looks the same in "
                "Claude Code.");
    }
    return {};
}

}  // namespace brimwell::statusline::StatusLineTexts
