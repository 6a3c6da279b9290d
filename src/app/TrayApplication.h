#pragma once

namespace brimwell::app {

// The program people keep running: one instance per user, started at login by default, with
// the dials in the tray and the panel in a popup. Runs until Quit, SIGTERM or SIGINT; returns
// the exit status.
int runTrayApplication(int argc, char** argv);

}  // namespace brimwell::app
