/*
 * Works out which panel shows the tray icons, first from the process that owns the
 * StatusNotifierWatcher name on the session bus, then from the colon-separated XDG_CURRENT_DESKTOP
 * list. trayHost gathers both inputs, and trayHostNamed matches them against two fixed tables:
 * process names exactly, desktop names ignoring case. When neither input matches, the answer is
 * TrayHost::unknown.
 */
#include "desktop/TrayHost.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QString>
#include <array>
#include <cstdlib>
#include <utility>

namespace brimwell::desktop {

namespace {

// The views are not null-terminated, so each is converted with its explicit size; comparing as
// Unicode text makes "kde" and "KDE" equal.
bool sameText(std::string_view a, std::string_view b) {
    return QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size()))
               .compare(QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size())),
                        Qt::CaseInsensitive) == 0;
}

// The process name of whoever owns the watcher's bus name; empty when nobody does.
std::string watcherProcess() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // No session bus, or no bus interface, means no owner can be asked for.
    if (!bus.isConnected() || !bus.interface()) return {};
    const auto pid = bus.interface()->servicePid(QStringLiteral("org.kde.StatusNotifierWatcher"));
    // A missing owner comes back as an invalid reply; pid 0 gives no usable /proc entry.
    if (!pid.isValid() || pid.value() == 0) return {};
    // The kernel keeps a process name of at most 15 characters here, ending in a newline that
    // trimmed() removes.
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid.value()));
    // The open fails, for instance, when the process has exited since its pid was looked up; the
    // result is then treated as no owner.
    if (!comm.open(QIODevice::ReadOnly)) return {};
    return comm.readAll().trimmed().toStdString();
}

}  // namespace

TrayHost trayHostNamed(std::string_view watcherProcess, std::string_view currentDesktop) {
    static constexpr std::array<std::pair<std::string_view, TrayHost>, 8> processes{{
        {"xfce4-panel", TrayHost::xfce},
        {"lxqt-panel", TrayHost::lxqt},
        {"notification-ar", TrayHost::mate},  // notification-area-applet, cut to 15 characters
        {"kded5", TrayHost::plasma},
        {"plasmashell", TrayHost::plasma},
        {"gnome-shell", TrayHost::gnome},
        {"waybar", TrayHost::wlroots},
        {"swaybar", TrayHost::wlroots},
    }};
    // Exact matches only; when nothing matches, the search goes on to the plugin pattern and then
    // to the desktop list.
    for (const auto& [name, host] : processes)
        if (watcherProcess == name) return host;
    // xfce4-panel runs its status tray as a plugin process named "panel-<n>-systray".
    if (watcherProcess.starts_with("panel-") && watcherProcess.ends_with("-systray"))
        return TrayHost::xfce;

    static constexpr std::array<std::pair<std::string_view, TrayHost>, 11> desktops{{
        {"XFCE", TrayHost::xfce},
        {"LXQt", TrayHost::lxqt},
        {"MATE", TrayHost::mate},
        {"KDE", TrayHost::plasma},
        {"GNOME", TrayHost::gnome},
        {"sway", TrayHost::wlroots},
        {"Hyprland", TrayHost::wlroots},
        {"river", TrayHost::wlroots},
        {"wlroots", TrayHost::wlroots},
        {"Wayfire", TrayHost::wlroots},
        {"labwc", TrayHost::wlroots},
    }};
    // Entries are tried in order and the first known one decides, so "ubuntu:GNOME" skips "ubuntu"
    // and gives gnome; an empty entry, as in "::KDE", matches nothing and is stepped over.
    while (!currentDesktop.empty()) {
        const auto colon = currentDesktop.find(':');
        const std::string_view part = currentDesktop.substr(0, colon);
        for (const auto& [name, host] : desktops)
            if (sameText(part, name)) return host;
        // The last entry has no colon after it.
        if (colon == std::string_view::npos) break;
        currentDesktop.remove_prefix(colon + 1);
    }
    return TrayHost::unknown;
}

TrayHost trayHost() {
    // getenv gives null when the variable is unset, which becomes an empty list that matches
    // nothing.
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    return trayHostNamed(watcherProcess(), desktop ? desktop : "");
}

}  // namespace brimwell::desktop
