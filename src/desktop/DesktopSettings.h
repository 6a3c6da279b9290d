#pragma once

#include <QObject>
#include <QString>
#include <optional>
#include <string_view>

#include "drawing/Appearance.h"

class QDBusVariant;

namespace brimwell::desktop {

// What the desktop session says about how things should look and move, and whether the screen
// is locked, read over the session bus: the XDG desktop portal's settings (colour scheme,
// reduced motion; GNOME's enable-animations) and the screensaver's ActiveChanged signal. All
// answers arrive asynchronously, so start-up never waits for a slow portal; until then the
// defaults hold (no colour preference, motion on, not locked). Main thread only.
class DesktopSettings : public QObject {
    Q_OBJECT

public:
    DesktopSettings();

    // The portal's colour scheme: true for dark, false for light, nothing without a preference.
    std::optional<bool> prefersDark() const { return prefersDark_; }
    bool reduceMotion() const { return reduceMotion_; }
    bool screenLocked() const { return screenLocked_; }
    // GNOME Shell, whose top bar is dark in every theme.
    static bool gnome();

    // The appearance tray icons are drawn for, from the setting "tray.appearance": "light" or
    // "dark" as stored; otherwise (absent, "auto") dark on GNOME, else the portal's colour
    // scheme, else the application palette's lightness.
    drawing::Appearance trayAppearance(std::string_view setting) const;

signals:
    void changed();

private slots:
    void settingChanged(const QString& group, const QString& key, const QDBusVariant& value);
    void screensaverActiveChanged(bool active);

private:
    void apply(const QString& group, const QString& key, const QVariant& value);
    void readSetting(const QString& group, const QString& key);

    std::optional<bool> prefersDark_;
    bool reduceMotion_ = false;
    bool screenLocked_ = false;
};

}  // namespace brimwell::desktop
