/*
 * Reads the user's display settings into one Settings value, taking each field from the stored
 * defaults by its key; the reduce-motion option is not a stored setting and is supplied by the
 * caller.
 */
#include "controller/Settings.h"

#include "platform/Setting.h"
#include "platform/SettingsKeys.h"

namespace brimwell::controller {

Settings Settings::read(const platform::Defaults& defaults, bool reduceMotion) {
    Settings s;
    s.session = platform::Setting::flag(defaults, keys::dialSession);
    s.week = platform::Setting::flag(defaults, keys::dialWeek);
    s.animate = platform::Setting::flag(defaults, keys::animateWaves);
    s.reverse = platform::Setting::flag(defaults, keys::fillReverse);
    s.tips = platform::Setting::flag(defaults, keys::showTooltip);
    s.pace = platform::Setting::flag(defaults, keys::showPace);
    // Copied unchanged from the caller, so two snapshots with the same stored keys still compare
    // unequal when the desktop's option changes.
    s.reduceMotion = reduceMotion;
    s.mode = platform::Setting::text(defaults, keys::flaskMode);
    s.manualFill = platform::Setting::number(defaults, keys::flaskFill);
    s.potion = platform::Setting::text(defaults, keys::flaskColor);
    return s;
}

}  // namespace brimwell::controller
