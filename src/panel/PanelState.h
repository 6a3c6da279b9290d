#pragma once

#include <optional>
#include <string>

#include "statusline/StatusLineSetup.h"

namespace brimwell::panel {

// What the panel knows beyond the settings and the store, for as long as the process runs.
struct PanelState {
    bool login = false;                             // the autostart entry is enabled
    std::optional<std::string> loginProblem;        // why the last change of it failed
    statusline::StatusLineSetup::State statusLine;  // as last read
    std::optional<std::string> setupMessage;        // the last install or removal, as shown
    bool editing = false;                           // the settings are shown instead of the usage
};

}  // namespace brimwell::panel
