#pragma once

#include <string_view>

namespace brimwell::desktop {

// The kind of panel that shows the tray icons, as far as it can be told. Hosts differ in where
// they put a new icon and in the colour of their bar.
enum class TrayHost {
    unknown,
    xfce,     // xfce4-panel's status tray
    lxqt,     // lxqt-panel
    mate,     // MATE's notification area (an applet process of mate-panel)
    plasma,   // KDE Plasma's system tray (kded runs its watcher)
    gnome,    // GNOME Shell with the AppIndicator extension
    wlroots,  // waybar or swaybar on sway and other wlroots compositors
};

// The host named by the program that owns the StatusNotifierWatcher (its process name), else
// by the desktop the session names (XDG_CURRENT_DESKTOP, a colon-separated list).
TrayHost trayHostNamed(std::string_view watcherProcess, std::string_view currentDesktop);

// Asks the session bus who owns the watcher now and reads XDG_CURRENT_DESKTOP. The bus itself
// answers, so this does not wait on any panel.
TrayHost trayHost();

}  // namespace brimwell::desktop
