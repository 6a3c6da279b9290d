/*
 * Builds a Settings snapshot from the stored defaults in one pass, reading each field under its
 * own key. The desktop's reduce-motion choice is not read from storage: the caller passes it in.
 */
#include "menubar/Settings.h"

#include "platform/Setting.h"
#include "platform/SettingsKeys.h"
#include "platform/Show.h"

namespace brimwell::menubar {

Settings Settings::read(const platform::Defaults& defaults, bool reduceMotion) {
    Settings s;
    s.session = platform::Show::on(defaults, keys::dialSession);
    s.week = platform::Show::on(defaults, keys::dialWeek);
    s.animate = platform::Show::on(defaults, keys::animateWaves);
    // Read as a plain boolean through Defaults rather than through Show::on like the other
    // switches.
    s.reverse = defaults.boolean(keys::fillReverse);
    s.tips = platform::Show::on(defaults, keys::showTooltip);
    s.pace = platform::Show::on(defaults, keys::showPace);
    s.reduceMotion = reduceMotion;
    s.mode = platform::Setting::text(defaults, keys::flaskMode);
    s.manualFill = platform::Setting::number(defaults, keys::flaskFill);
    s.potion = platform::Setting::text(defaults, keys::flaskColor);
    return s;
}

}  // namespace brimwell::menubar
