#pragma once

// The command-line switches that install, remove and report Brimwell's status line in Claude
// Code, for desktops without a tray and for scripts.
namespace brimwell::app::StatusLineCommands {

// Each acts on Claude Code's folder in use (Paths::claudeDir), prints its outcome the way the
// panel words it and returns the exit status: 1 with the reason on standard error when it fails.
int install();
int remove();
// First a word for scripts (installed, other, none, unreadable), then the note the panel shows.
int state();

}  // namespace brimwell::app::StatusLineCommands
