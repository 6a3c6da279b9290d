#pragma once

#include "app/WatchLine.h"

// `brimwell --watch [--format F]`: a line for status bars now and on every change, following
// the running Brimwell over the session bus, or counting the logs here while none runs (said
// once on standard error, and in a waybar tooltip). Runs until its output is closed (a bar
// that quits or restarts), then leaves quietly with status 0.
namespace brimwell::app::WatchCommand {

int run(WatchLine::Format format);

}  // namespace brimwell::app::WatchCommand
