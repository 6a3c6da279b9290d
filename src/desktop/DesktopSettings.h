#pragma once

#include <QDBusServiceWatcher>
#include <QObject>
#include <QString>
#include <optional>
#include <string_view>

#include "desktop/DesktopTheme.h"
#include "drawing/Appearance.h"

class QDBusVariant;

namespace brimwell::desktop {

// What the desktop session says about how things should look and move, and whether the screen
// is locked, read over the session bus: the XDG desktop portal's settings (colour scheme,
// reduced motion; GNOME's enable-animations), what the tray host's desktop says in its own
// settings (DesktopTheme) and the screensaver's ActiveChanged signal. All answers arrive
// asynchronously, so start-up never waits for a slow portal; until then the defaults hold (no
// colour preference, motion on, not locked). Asking starts no service: a portal or screensaver
// that starts later is asked when it appears. Main thread only.
class DesktopSettings : public QObject {
    Q_OBJECT

public:
    DesktopSettings();

    // Whether the desktop's windows are dark: the portal's colour scheme, else what the
    // desktop's own settings say; nothing without a preference.
    std::optional<bool> prefersDark() const;
    bool reduceMotion() const { return reduceMotion_; }
    bool screenLocked() const { return screenLocked_; }

    // The appearance tray icons are drawn for, from the setting "tray.appearance": "light" or
    // "dark" as stored; otherwise (absent, "auto") what the desktop says about its bar (GNOME's
    // and wlroots bars are dark), else the portal's colour scheme, else "either": art that
    // reads on a bar of any colour.
    drawing::Appearance trayAppearance(std::string_view setting) const;

signals:
    void changed();

private slots:
    void settingChanged(const QString& group, const QString& key, const QDBusVariant& value);
    void screensaverActiveChanged(bool active);

private:
    void apply(const QString& group, const QString& key, const QVariant& value);
    void readSetting(const QString& group, const QString& key);
    void ask(const QString& service);  // what the portal or a screensaver says now

    std::optional<bool> prefersDark_;
    bool reduceMotion_ = false;
    bool screenLocked_ = false;
    DesktopTheme theme_;
    QDBusServiceWatcher trayWatcher_;     // a new tray host may belong to another desktop
    QDBusServiceWatcher serviceWatcher_;  // the portal and the screensavers appearing
};

}  // namespace brimwell::desktop
