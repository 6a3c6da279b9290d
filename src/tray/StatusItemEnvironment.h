#pragma once

#include <QString>
#include <functional>

namespace brimwell::tray {

// What a status item learns from the program around it: the appearance it is drawn on
// ("light" or "dark", from the setting "tray.appearance" and the desktop) and whether the screen
// is locked. Either may be left empty: then "light" and never locked.
struct StatusItemEnvironment {
    std::function<QString()> appearance;
    std::function<bool()> screenLocked;

    QString currentAppearance() const {
        return appearance ? appearance() : QStringLiteral("light");
    }
    bool locked() const { return screenLocked && screenLocked(); }
};

}  // namespace brimwell::tray
