#pragma once

#include <memory>

#include "tray/StatusItem.h"
#include "tray/StatusItemEnvironment.h"

namespace brimwell::tray {

// The status item for this desktop. BRIMWELL_STATUS=window asks for the window. Otherwise:
// StatusNotifierItems of our own when a watcher with a host is on the session bus; an XEmbed
// tray icon when an XEmbed tray exists; else the window. Panels often start after the programs
// of a login session, so this waits up to `wait` seconds for a tray to appear before settling on
// the window (it runs the event loop meanwhile).
std::unique_ptr<StatusItem> createStatusItem(StatusItemEnvironment environment, double wait = 3.0);

}  // namespace brimwell::tray
