#pragma once

#include <cstddef>
#include <memory>

#include "usage/Scanner.h"

namespace brimwell::app {

// The replies the tray would count now: what the history holds (Paths::historyFile), then one
// scan of Claude Code's logs (Paths::logRoots) from where the history says each was read. The
// history is only read: the commands leave writing it to the tray, so a command never competes
// with a running tray for it, nor sets aside a file the tray is using. `historyReplies`, when
// given, receives how many replies the history held.
std::unique_ptr<usage::Scanner> countedUsage(size_t* historyReplies = nullptr);

}  // namespace brimwell::app
