#pragma once

namespace brimwell::app {

// The program people keep running: one instance per user, started at login by default, with
// the dials in the tray and the panel in a popup. Runs until Quit, SIGTERM or SIGINT; returns
// the exit status. With `showPanel` the popup opens once the tray is up.
int runTrayApplication(int argc, char** argv, bool showPanel = false);

}  // namespace brimwell::app
