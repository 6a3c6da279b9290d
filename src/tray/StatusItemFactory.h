#pragma once

#include <memory>

#include "tray/StatusItem.h"
#include "tray/StatusItemEnvironment.h"

namespace brimwell::tray {

// The status item for this desktop. BRIMWELL_STATUS=window asks for the window alone.
// Otherwise the item follows the session's trays (SwitchingStatusItem): notifier items while a
// StatusNotifierWatcher with a host is on the session bus, else XEmbed icons while an XEmbed
// tray exists, else the window, shown once no tray has come for `wait` seconds after start.
// Nothing here waits: the item finds its place from the event loop.
std::unique_ptr<StatusItem> createStatusItem(StatusItemEnvironment environment, double wait = 3.0);

}  // namespace brimwell::tray
