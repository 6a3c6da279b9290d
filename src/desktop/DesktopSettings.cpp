/*
 * Gathers the session's look-and-motion answers from several sources and reports any change
 * through one changed() signal. The constructor makes theme_ follow the current tray host and
 * re-follow it when the StatusNotifierWatcher's owner changes. It connects the portal's
 * SettingChanged and the screensavers' ActiveChanged signals, then asks each service directly, now
 * and whenever it registers later. Portal answers and change signals both pass through apply(),
 * which updates prefersDark_ and reduceMotion_ and emits only when one of them actually changed.
 * prefersDark() and trayAppearance() combine these fields with theme_'s readings.
 */
#include "desktop/DesktopSettings.h"

#include "desktop/DBusValue.h"
#include "desktop/StateQuery.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <utility>

namespace brimwell::desktop {

namespace {

const QString portalService = "org.freedesktop.portal.Desktop";
const QString portalPath = "/org/freedesktop/portal/desktop";
const QString portalSettings = "org.freedesktop.portal.Settings";
const QString appearanceGroup = "org.freedesktop.appearance";
const QString gnomeInterface = "org.gnome.desktop.interface";

// KDE, XFCE and most others name the screensaver the freedesktop way; GNOME its own.
const std::pair<QString, QString> screensavers[] = {
    {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver"},
    {"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver"},
};

}  // namespace

DesktopSettings::DesktopSettings()
    : trayWatcher_(QStringLiteral("org.kde.StatusNotifierWatcher"), QDBusConnection::sessionBus(),
                   QDBusServiceWatcher::WatchForOwnerChange) {
    // Theme changes are passed on as this object's own change, so listeners watch one signal.
    connect(&theme_, &DesktopTheme::changed, this, &DesktopSettings::changed);
    // Done before the bus check, so the desktop's own settings are still followed without a
    // session bus.
    theme_.follow(trayHost());
    connect(&trayWatcher_, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] {
        // Following resets and re-reads everything, so it happens only when the host's desktop
        // really differs.
        if (const TrayHost host = trayHost(); host != theme_.host()) theme_.follow(host);
    });
    auto bus = QDBusConnection::sessionBus();
    // Without a session bus the portal and screensaver defaults stay in place for good.
    if (!bus.isConnected()) return;
    // The slot's QDBusVariant argument must be a known type before the connection is made, or
    // the connection silently fails.
    qRegisterMetaType<QDBusVariant>();
    bus.connect(portalService, portalPath, portalSettings, "SettingChanged", this,
                SLOT(settingChanged(QString, QString, QDBusVariant)));
    // Both names are connected; a screensaver that is not running simply never sends the signal.
    for (const auto& [service, path] : screensavers)
        bus.connect(service, path, service, "ActiveChanged", this,
                    SLOT(screensaverActiveChanged(bool)));

    // The services are asked now if they run, and again whenever one starts later.
    serviceWatcher_.setConnection(bus);
    // Only registrations matter here: a service leaving keeps its last answer.
    serviceWatcher_.setWatchMode(QDBusServiceWatcher::WatchForRegistration);
    serviceWatcher_.addWatchedService(portalService);
    for (const auto& [service, path] : screensavers) serviceWatcher_.addWatchedService(service);
    connect(&serviceWatcher_, &QDBusServiceWatcher::serviceRegistered, this, &DesktopSettings::ask);
    // Signals are connected before the first questions, so a change sent while a question is in
    // flight still arrives.
    ask(portalService);
    for (const auto& [service, path] : screensavers) ask(service);
}

void DesktopSettings::ask(const QString& service) {
    if (service == portalService) {
        readSetting(appearanceGroup, "color-scheme");
        // Both reduced-motion and enable-animations write reduceMotion_, so whichever answer is
        // applied last decides.
        readSetting(appearanceGroup, "reduced-motion");
        readSetting(gnomeInterface, "enable-animations");
        return;
    }
    for (const auto& [name, path] : screensavers) {
        if (name != service) continue;
        auto* watcher = new QDBusPendingCallWatcher(
            QDBusConnection::sessionBus().asyncCall(stateQuery(name, path, name, "GetActive")),
            this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](auto* w) {
            QDBusPendingReply<bool> reply = *w;
            // Only a locked screen is acted on: false is already the default, and an error reply
            // leaves the state as it is.
            if (!reply.isError() && reply.value()) screensaverActiveChanged(true);
            w->deleteLater();
        });
    }
}

void DesktopSettings::readSetting(const QString& group, const QString& key) {
    // The older Read method is used; its reply carries an extra variant layer, which unwrap()
    // strips along with the rest.
    auto message = stateQuery(portalService, portalPath, portalSettings, "Read");
    message << group << key;
    auto* watcher =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, group, key](auto* w) {
        QDBusPendingReply<QDBusVariant> reply = *w;
        // An error reply, such as an unknown key or no portal, leaves the current value untouched.
        if (!reply.isError()) apply(group, key, unwrap(reply.value().variant()));
        w->deleteLater();
    });
}

void DesktopSettings::settingChanged(const QString& group, const QString& key,
                                     const QDBusVariant& value) {
    apply(group, key, unwrap(value.variant()));
}

void DesktopSettings::apply(const QString& group, const QString& key, const QVariant& value) {
    // The pair is saved first so that changed() fires only on a real difference, not on every
    // repeated answer.
    const auto before = std::tuple(prefersDark_, reduceMotion_);
    if (group == appearanceGroup && key == "color-scheme") {
        const uint scheme = value.toUInt();
        // The portal's scheme 1 means dark, 2 light; 0 or any other value gives no preference, for
        // example 0 → nullopt.
        prefersDark_ = scheme == 1   ? std::optional(true)
                       : scheme == 2 ? std::optional(false)
                                     : std::nullopt;
    } else if (group == appearanceGroup && key == "reduced-motion") {
        reduceMotion_ = value.toUInt() == 1;
    } else if (group == gnomeInterface && key == "enable-animations") {
        // Inverted: enable-animations false means reduce motion.
        reduceMotion_ = !value.toBool();
    } else {
        // Settings from other groups also arrive through SettingChanged; they are ignored without
        // emitting.
        return;
    }
    if (before != std::tuple(prefersDark_, reduceMotion_)) emit changed();
}

void DesktopSettings::screensaverActiveChanged(bool active) {
    // Repeated signals with the same state emit nothing.
    if (active == screenLocked_) return;
    screenLocked_ = active;
    emit changed();
}

std::optional<bool> DesktopSettings::prefersDark() const {
    // The portal's scheme wins when it has one; otherwise the desktop's own window reading is
    // used.
    return prefersDark_ ? prefersDark_ : theme_.windowsDark();
}

drawing::Appearance DesktopSettings::trayAppearance(std::string_view setting) const {
    using drawing::Appearance;
    if (setting == "light") return Appearance::light;
    if (setting == "dark") return Appearance::dark;
    // The bar's own reading comes before the portal: on a GNOME host barDark is true, so icons are
    // drawn for dark even when the portal reports a light scheme.
    if (const auto bar = theme_.barDark()) return *bar ? Appearance::dark : Appearance::light;
    if (prefersDark_) return *prefersDark_ ? Appearance::dark : Appearance::light;
    return Appearance::either;
}

}  // namespace brimwell::desktop
