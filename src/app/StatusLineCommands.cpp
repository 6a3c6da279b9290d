/*
 * Command-line front end for installing, removing and reporting the status line. install and
 * remove hand a function to change, which prints the text it returns and exits 0, or turns an
 * exception into a message on standard error and exit 1. state prints a word for scripts and then
 * the panel's note, and always returns 0.
 */
#include "app/StatusLineCommands.h"

#include <cstdio>
#include <exception>
#include <string>

#include "statusline/StatusLineSetup.h"
#include "statusline/StatusLineTexts.h"

namespace brimwell::app::StatusLineCommands {
namespace {

namespace Setup = statusline::StatusLineSetup;
namespace Texts = statusline::StatusLineTexts;

// Runs an install or removal and prints its outcome the way the panel words it.
template <typename Operation>
int change(Operation operation) {
    const char* outcome = nullptr;
    try {
        outcome = operation();
    } catch (const Setup::Leftovers& leftovers) {
        std::fprintf(stderr, "%s\n", Texts::leftovers(leftovers).c_str());
        return 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", Texts::failure(error.what()).c_str());
        return 1;
    }
    // Standard output gets only the text of an operation that finished without throwing.
    std::printf("%s\n", outcome);
    return 0;
}

const char* installed() {
    Setup::install();
    // The wording is chosen after the install, from whether a managed override is present then.
    return Setup::managedOverride() ? Texts::installedButManaged : Texts::installed;
}

const char* removed() {
    switch (Setup::remove()) {
        case Setup::Removal::removed:
            return Texts::removed;
        case Setup::Removal::leftAlone:
            return Texts::leftAlone;
        case Setup::Removal::nothing:
            return Texts::nothingToRemove;
    }
    // Reached only when remove returns a value outside the three listed cases.
    return Texts::removed;
}

const char* word(Setup::State::Kind kind) {
    switch (kind) {
        case Setup::State::Kind::installed:
            return "installed";
        case Setup::State::Kind::other:
            return "other";
        case Setup::State::Kind::none:
            return "none";
        case Setup::State::Kind::unreadable:
            return "unreadable";
    }
    // Reached only for a kind outside the four listed, which prints an empty word.
    return "";
}

}  // namespace

int install() {
    return change(installed);
}

int remove() {
    return change(removed);
}

int state() {
    Setup::State state = Setup::state();
    std::printf("%s\n%s\n", word(state.kind), Texts::note(state).c_str());
    return 0;
}

}  // namespace brimwell::app::StatusLineCommands
