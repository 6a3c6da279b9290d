#pragma once

#include <functional>

#include "drawing/Appearance.h"

namespace brimwell::tray {

// What a status item learns from the program around it: the appearance it is drawn on (from
// the setting "tray.appearance" and the desktop) and whether the screen is locked. Either may be
// left empty: then light and never locked.
struct StatusItemEnvironment {
    std::function<drawing::Appearance()> appearance;
    std::function<bool()> screenLocked;

    drawing::Appearance currentAppearance() const {
        return appearance ? appearance() : drawing::Appearance::light;
    }
    bool locked() const { return screenLocked && screenLocked(); }
};

}  // namespace brimwell::tray
