/*
 * Checks how the tray host is named and how desktop config files are read as dark or light.
 * trayHostNamed prefers the program that shows the tray icons and falls back to the desktop name.
 * DesktopTheme reads Plasma's and LXQt's config files, written here into a temporary home, and
 * answers true, false or no opinion.
 */
#include <gtest/gtest.h>

#include <QString>
#include <optional>
#include <string>

#include "desktop/DesktopTheme.h"
#include "desktop/TrayHost.h"
#include "support/TempHome.h"

namespace brimwell::desktop {
namespace {

// The desktop value is matched within a colon-separated list and without regard to case
// ("X-Generic:xfce" gives xfce), while an unknown program or desktop gives unknown.
TEST(TrayHost, NamedByTheWatchersProgramElseByTheDesktop) {
    const struct {
        const char* process;
        const char* desktop;
        TrayHost host;
    } cases[] = {
        {"xfce4-panel", "", TrayHost::xfce},
        {"panel-2-systray", "", TrayHost::xfce},
        {"kded5", "", TrayHost::plasma},
        {"notification-ar", "", TrayHost::mate},
        {"", "MATE", TrayHost::mate},
        {"waybar", "GNOME", TrayHost::wlroots},  // the program that shows the icons wins
        {"", "ubuntu:GNOME", TrayHost::gnome},
        {"", "X-Generic:xfce", TrayHost::xfce},
        {"", "LXQt", TrayHost::lxqt},
        {"", "sway", TrayHost::wlroots},
        {"trayer", "", TrayHost::unknown},
        {"", "", TrayHost::unknown},
    };
    // The message names both inputs so a failing row can be found.
    for (const auto& c : cases)
        EXPECT_EQ(trayHostNamed(c.process, c.desktop), c.host) << c.process << " " << c.desktop;
}

TEST(DesktopTheme, PlasmaAndLxqtSettingsSayDarkOrLight) {
    test::TempHome home;
    // The paths point into the temporary home; no file exists until home.write creates it, so the
    // first checks read missing files.
    const QString kdeglobals = QString::fromStdString((home.path() / "kdeglobals").string());
    const QString plasmarc = QString::fromStdString((home.path() / "plasmarc").string());
    const QString lxqt = QString::fromStdString((home.path() / "lxqt.conf").string());

    // Nothing written: Plasma's default is light; LXQt says nothing.
    EXPECT_EQ(DesktopTheme::plasmaWindowsDark(kdeglobals), std::nullopt);
    // With no files, the bar still has an answer (light), while the windows have none.
    EXPECT_EQ(DesktopTheme::plasmaBarDark(kdeglobals, plasmarc), false);
    EXPECT_EQ(DesktopTheme::lxqtDark(lxqt), std::nullopt);

    // The colour scheme's window colour decides over its name.
    home.write("kdeglobals",
               "[General]\nColorScheme=BreezeLight\n\n[Colors:Window]\n"
               "BackgroundNormal=32,35,38\n");
    // A dark window background (32,35,38) wins over a scheme named light. With no plasmarc theme,
    // the bar follows the windows.
    EXPECT_EQ(DesktopTheme::plasmaWindowsDark(kdeglobals), true);
    EXPECT_EQ(DesktopTheme::plasmaBarDark(kdeglobals, plasmarc), true);
    home.write("kdeglobals", "[General]\nColorScheme=BreezeDark\n");
    // Without a Colors:Window section, the scheme name alone is enough to read dark.
    EXPECT_EQ(DesktopTheme::plasmaWindowsDark(kdeglobals), true);
    // A Plasma theme named light or dark decides the bar (Breeze Twilight: light windows, dark
    // panel).
    home.write("kdeglobals", "[General]\nColorScheme=BreezeLight\n");
    // A plasmarc theme named dark makes the bar dark while the windows stay light.
    home.write("plasmarc", "[Theme]\nname=breeze-dark\n");
    EXPECT_EQ(DesktopTheme::plasmaWindowsDark(kdeglobals), false);
    EXPECT_EQ(DesktopTheme::plasmaBarDark(kdeglobals, plasmarc), true);

    // Only the theme key counts; the icon theme is ignored.
    home.write("lxqt.conf", "[General]\nicon_theme=breeze\ntheme=dark\n");
    EXPECT_EQ(DesktopTheme::lxqtDark(lxqt), true);
    // A theme name that says neither dark nor light gives no opinion rather than false.
    home.write("lxqt.conf", "[General]\ntheme=Clearlooks\n");
    EXPECT_EQ(DesktopTheme::lxqtDark(lxqt), std::nullopt);

    // Theme names with a dark suffix read dark, and the same name without it does not.
    EXPECT_TRUE(DesktopTheme::namedDark("Adwaita-dark"));
    EXPECT_TRUE(DesktopTheme::namedDark("Greybird-dark"));
    EXPECT_FALSE(DesktopTheme::namedDark("Greybird"));
}

}  // namespace
}  // namespace brimwell::desktop
