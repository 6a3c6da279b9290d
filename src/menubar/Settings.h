#pragma once

#include <string>

#include "platform/Defaults.h"

namespace brimwell::menubar {

// The display choices the tray controller draws from: a snapshot of the user's settings (and
// the desktop's reduce-motion option), re-read on every tick and on every change notification.
struct Settings {
    bool session = true;           // "dial.session": the 5-hour dial
    bool week = true;              // "dial.week": the week dial
    bool animate = true;           // "animateWaves"
    bool reverse = false;          // "fill.reverse": show what is left
    bool tips = true;              // "show.tooltip"
    bool reduceMotion = false;     // the desktop's option; has the effect of animate = false
    std::string mode = "claude";   // "claude", "wisp", "fill"; anything else is a fill without tint
    double manualFill = 75.0;      // "flask.fill", percent, not clamped here
    std::string potion = "green";  // "flask.color"

    bool operator==(const Settings&) const = default;

    // The snapshot; absent keys and stored values of the wrong kind give the initial values.
    static Settings read(const platform::Defaults& defaults, bool reduceMotion);
};

}  // namespace brimwell::menubar
