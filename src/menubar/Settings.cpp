#include "menubar/Settings.h"

#include "platform/SettingsKeys.h"
#include "platform/Show.h"

namespace brimwell::menubar {

namespace keys = platform::SettingsKeys;

Settings Settings::read(const platform::Defaults& defaults, bool reduceMotion) {
    Settings s;
    s.session = platform::Show::on(defaults, keys::dialSession);
    s.week = platform::Show::on(defaults, keys::dialWeek);
    s.animate = platform::Show::on(defaults, keys::animateWaves);
    s.reverse = defaults.boolean(keys::fillReverse);
    s.tips = platform::Show::on(defaults, keys::showTooltip);
    s.reduceMotion = reduceMotion;
    s.mode = defaults.text(keys::flaskMode).value_or("claude");
    if (auto fill = defaults.object(keys::flaskFill); fill && fill->is_number())
        s.manualFill = fill->get<double>();
    s.potion = defaults.text(keys::flaskColor).value_or("green");
    return s;
}

}  // namespace brimwell::menubar
