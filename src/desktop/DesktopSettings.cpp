#include "desktop/DesktopSettings.h"

#include "desktop/DBusValue.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace brimwell::desktop {

namespace {

const QString portalService = "org.freedesktop.portal.Desktop";
const QString portalPath = "/org/freedesktop/portal/desktop";
const QString portalSettings = "org.freedesktop.portal.Settings";
const QString appearanceGroup = "org.freedesktop.appearance";
const QString gnomeInterface = "org.gnome.desktop.interface";

}  // namespace

DesktopSettings::DesktopSettings()
    : trayWatcher_(QStringLiteral("org.kde.StatusNotifierWatcher"), QDBusConnection::sessionBus(),
                   QDBusServiceWatcher::WatchForOwnerChange) {
    connect(&theme_, &DesktopTheme::changed, this, &DesktopSettings::changed);
    theme_.follow(trayHost());
    connect(&trayWatcher_, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] {
        if (const TrayHost host = trayHost(); host != theme_.host()) theme_.follow(host);
    });
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    // The slot's QDBusVariant argument must be a known type before the connection is made, or
    // the connection silently fails.
    qRegisterMetaType<QDBusVariant>();
    bus.connect(portalService, portalPath, portalSettings, "SettingChanged", this,
                SLOT(settingChanged(QString, QString, QDBusVariant)));
    readSetting(appearanceGroup, "color-scheme");
    readSetting(appearanceGroup, "reduced-motion");
    readSetting(gnomeInterface, "enable-animations");

    // KDE, XFCE and most others name the screensaver the freedesktop way; GNOME its own.
    for (const auto& [service, path] :
         {std::pair{QString("org.freedesktop.ScreenSaver"),
                    QString("/org/freedesktop/ScreenSaver")},
          std::pair{QString("org.gnome.ScreenSaver"), QString("/org/gnome/ScreenSaver")}}) {
        bus.connect(service, path, service, "ActiveChanged", this,
                    SLOT(screensaverActiveChanged(bool)));
        auto call =
            bus.asyncCall(QDBusMessage::createMethodCall(service, path, service, "GetActive"));
        auto* watcher = new QDBusPendingCallWatcher(call, this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](auto* w) {
            QDBusPendingReply<bool> reply = *w;
            if (!reply.isError() && reply.value()) screensaverActiveChanged(true);
            w->deleteLater();
        });
    }
}

void DesktopSettings::readSetting(const QString& group, const QString& key) {
    auto message =
        QDBusMessage::createMethodCall(portalService, portalPath, portalSettings, "Read");
    message << group << key;
    auto* watcher =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, group, key](auto* w) {
        QDBusPendingReply<QDBusVariant> reply = *w;
        if (!reply.isError()) apply(group, key, unwrap(reply.value().variant()));
        w->deleteLater();
    });
}

void DesktopSettings::settingChanged(const QString& group, const QString& key,
                                     const QDBusVariant& value) {
    apply(group, key, unwrap(value.variant()));
}

void DesktopSettings::apply(const QString& group, const QString& key, const QVariant& value) {
    const auto before = std::tuple(prefersDark_, reduceMotion_);
    if (group == appearanceGroup && key == "color-scheme") {
        const uint scheme = value.toUInt();
        prefersDark_ = scheme == 1   ? std::optional(true)
                       : scheme == 2 ? std::optional(false)
                                     : std::nullopt;
    } else if (group == appearanceGroup && key == "reduced-motion") {
        reduceMotion_ = value.toUInt() == 1;
    } else if (group == gnomeInterface && key == "enable-animations") {
        reduceMotion_ = !value.toBool();
    } else {
        return;
    }
    if (before != std::tuple(prefersDark_, reduceMotion_)) emit changed();
}

void DesktopSettings::screensaverActiveChanged(bool active) {
    if (active == screenLocked_) return;
    screenLocked_ = active;
    emit changed();
}

std::optional<bool> DesktopSettings::prefersDark() const {
    return prefersDark_ ? prefersDark_ : theme_.windowsDark();
}

drawing::Appearance DesktopSettings::trayAppearance(std::string_view setting) const {
    using drawing::Appearance;
    if (setting == "light") return Appearance::light;
    if (setting == "dark") return Appearance::dark;
    if (const auto bar = theme_.barDark()) return *bar ? Appearance::dark : Appearance::light;
    if (prefersDark_) return *prefersDark_ ? Appearance::dark : Appearance::light;
    return Appearance::either;
}

}  // namespace brimwell::desktop
