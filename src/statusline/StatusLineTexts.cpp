#include "statusline/StatusLineTexts.h"

#include "platform/Paths.h"

namespace brimwell::statusline::StatusLineTexts {

std::string failure(const std::string& description) {
    return "Couldn't change Claude Code's settings: " + description;
}

std::string leftovers(const StatusLineSetup::Leftovers& leftovers) {
    const char* settings = leftovers.done() == StatusLineSetup::Removal::removed
                               ? "Your settings are back the way they were"
                               : "Claude Code's status line isn't Brimwell's any more, so your "
                                 "settings are left as they are";
    return std::string(settings) + ", but Brimwell couldn't delete " + leftovers.left() +
           ". Delete what is left yourself.";
}

std::string note(const StatusLineSetup::State& state) {
    using Kind = StatusLineSetup::State::Kind;
    if (state.managed) return managed;
    switch (state.kind) {
        case Kind::installed:
            return "Claude Code reports your 5-hour and weekly usage to Brimwell.";
        case Kind::none:
            return "Adds a small script to " +
                   platform::Paths::shown(platform::Paths::claudeDir()) +
                   " and one setting so Claude Code can report your 5-hour and weekly usage.";
        case Kind::unreadable:
            return platform::Paths::shown(StatusLineSetup::settingsPath()) +
                   " couldn't be read, so it's left alone.";
        case Kind::other:
            return "Turning this on keeps your current status line; it looks the same in "
                   "Claude Code.";
    }
    return {};
}

}  // namespace brimwell::statusline::StatusLineTexts
