#pragma once

#include <optional>

// The command-line switches that install, remove and report Brimwell's status line in Claude
// Code, for desktops without a tray and for scripts.
namespace brimwell::app::StatusLineCommands {

// Runs the switch in argv[1] when it is one of "--install-status-line", "--remove-status-line"
// or "--status-line-state" and returns the exit status; nothing for any other argument. They act
// on Claude Code's folder in use (Paths::claudeDir).
std::optional<int> run(int argc, char** argv);

}  // namespace brimwell::app::StatusLineCommands
