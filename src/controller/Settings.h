#pragma once

#include <string>

#include "platform/Defaults.h"
#include "platform/SettingsKeys.h"

namespace brimwell::controller {

namespace keys = platform::SettingsKeys;

// The display choices the tray controller draws from: a snapshot of the user's settings (and
// the desktop's reduce-motion option), re-read on every tick and on every change notification.
struct Settings {
    bool session = true;        // "dial.session": the 5-hour dial
    bool week = true;           // "dial.week": the week dial
    bool animate = true;        // "animateWaves"
    bool reverse = false;       // "fill.reverse": show what is left
    bool tips = true;           // "show.tooltip"
    bool pace = true;           // "show.pace": the tooltip says where each limit is heading
    bool reduceMotion = false;  // the desktop's option; has the effect of animate = false
    // "flask.mode": "claude", "wisp", "fill"; anything else is a fill without tint
    std::string mode{keys::textDefault(keys::flaskMode)};
    double manualFill = keys::numberDefault(keys::flaskFill);  // percent, not clamped here
    std::string potion{keys::textDefault(keys::flaskColor)};   // "flask.color"

    bool operator==(const Settings&) const = default;

    // The snapshot; absent keys and stored values of the wrong kind give the keys' defaults.
    static Settings read(const platform::Defaults& defaults, bool reduceMotion);
};

}  // namespace brimwell::controller
