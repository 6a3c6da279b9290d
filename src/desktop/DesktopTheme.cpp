/*
 * Works out whether the tray host's bar and the desktop's windows are dark, from that desktop's
 * own configuration. follow() clears every watch and connection from the previous host, then
 * either sets fixed answers, subscribes to xfconf over D-Bus, or watches Plasma's or LXQt's ini
 * files. Each reading path ends in set(), which stores the pair and emits changed() only when it
 * differs. The static helpers parse file contents and theme names and keep no state. For XFCE, two
 * separate answers are kept until both have arrived.
 */
#include "desktop/DesktopTheme.h"

#include "desktop/DBusValue.h"
#include "desktop/StateQuery.h"
#include "platform/Paths.h"

#include <QColor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace brimwell::desktop {

namespace {

const QString xfconfService = "org.xfce.Xfconf";
const QString xfconfPath = "/org/xfce/Xfconf";
const QString panelChannel = "xfce4-panel";
const QString panelDarkMode = "/panels/dark-mode";
const QString xsettingsChannel = "xsettings";
const QString themeName = "/Net/ThemeName";

QString configHome() {
    return QString::fromStdString(platform::Paths::configHome().string());
}

QString kdeglobals() {
    return configHome() + QStringLiteral("/kdeglobals");
}
QString plasmarc() {
    return configHome() + QStringLiteral("/plasmarc");
}
QString lxqtConf() {
    return configHome() + QStringLiteral("/lxqt/lxqt.conf");
}

// "Dark" or "Light" in a theme's name.
std::optional<bool> named(const QString& theme) {
    // "dark" is checked first, so a name containing both words counts as dark; the match is
    // case-insensitive, so "Adwaita-Dark" → true.
    if (theme.contains(QStringLiteral("dark"), Qt::CaseInsensitive)) return true;
    if (theme.contains(QStringLiteral("light"), Qt::CaseInsensitive)) return false;
    return std::nullopt;
}

// The value of `key` in `[section]` of an ini-style file such as KDE's and LXQt's settings;
// empty when the file, the section or the key is missing.
QString iniValue(const QString& path, const QString& section, const QString& key) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    const QString header = QLatin1Char('[') + section + QLatin1Char(']');
    bool inSection = false;
    while (!file.atEnd()) {
        // Lines are trimmed, so indented headers and keys still match.
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Every header line resets the state, so only lines under the exact header are
            // searched; a repeated header is searched again.
            inSection = line == header;
            continue;
        }
        const auto equals = line.indexOf(QLatin1Char('='));
        // equals > 0 skips lines with no '=' and lines that begin with one; the first matching key
        // wins.
        if (inSection && equals > 0 && line.left(equals).trimmed() == key)
            return line.mid(equals + 1).trimmed();
    }
    return {};
}

}  // namespace

bool DesktopTheme::namedDark(const QString& theme) {
    // A name with no hint, or with "light", counts as not dark.
    return named(theme).value_or(false);
}

std::optional<bool> DesktopTheme::plasmaWindowsDark(const QString& path) {
    const QStringList rgb =
        iniValue(path, QStringLiteral("Colors:Window"), QStringLiteral("BackgroundNormal"))
            .split(QLatin1Char(','));
    // For example, "35,38,41" gives a lightness of (41+35)/2 = 38, below 128, so dark;
    // "239,240,241" gives 240, so light. Parts that are not numbers read as 0.
    if (rgb.size() >= 3) {
        const QColor window(rgb[0].trimmed().toInt(), rgb[1].trimmed().toInt(),
                            rgb[2].trimmed().toInt());
        return window.lightness() < 128;
    }
    // Without a usable colour, the scheme's name decides, e.g. "BreezeDark" → dark.
    return named(iniValue(path, QStringLiteral("General"), QStringLiteral("ColorScheme")));
}

std::optional<bool> DesktopTheme::plasmaBarDark(const QString& kdeglobalsPath,
                                                const QString& plasmarcPath) {
    // A theme name with neither word falls through to the colour scheme, as does a missing
    // plasmarc.
    if (auto theme = named(iniValue(plasmarcPath, QStringLiteral("Theme"), QStringLiteral("name"))))
        return theme;
    // Breeze, the default Plasma theme, takes the colour scheme's colours; a fresh Plasma is
    // light.
    return plasmaWindowsDark(kdeglobalsPath).value_or(false);
}

std::optional<bool> DesktopTheme::lxqtDark(const QString& path) {
    return named(iniValue(path, QStringLiteral("General"), QStringLiteral("theme")));
}

void DesktopTheme::follow(TrayHost host) {
    // removePaths is given only non-empty lists.
    if (!files_.files().isEmpty()) files_.removePaths(files_.files());
    if (!files_.directories().isEmpty()) files_.removePaths(files_.directories());
    // Earlier connections are dropped so that a repeated follow() never reads files twice per
    // change or takes the previous host's xfconf signals.
    disconnect(&files_, nullptr, this, nullptr);
    disconnect(&xfconfWatcher_, nullptr, this, nullptr);
    QDBusConnection::sessionBus().disconnect(xfconfService, xfconfPath, xfconfService,
                                             QStringLiteral("PropertyChanged"), this,
                                             SLOT(xfconfChanged(QString, QString, QDBusVariant)));
    host_ = host;
    // Cleared so that applyXfconf waits for both answers from this host's xfconf again.
    xfcePanelDark_.reset();
    xfceTheme_.reset();

    switch (host) {
        case TrayHost::gnome:
        case TrayHost::wlroots:
            set(true, std::nullopt);
            return;
        case TrayHost::xfce: {
            // As with the portal, the slot's QDBusVariant type must be registered before
            // connecting.
            qRegisterMetaType<QDBusVariant>();
            QDBusConnection::sessionBus().connect(
                xfconfService, xfconfPath, xfconfService, QStringLiteral("PropertyChanged"), this,
                SLOT(xfconfChanged(QString, QString, QDBusVariant)));
            set(std::nullopt, std::nullopt);
            xfconfWatcher_.setConnection(QDBusConnection::sessionBus());
            xfconfWatcher_.setWatchedServices({xfconfService});
            xfconfWatcher_.setWatchMode(QDBusServiceWatcher::WatchForRegistration);
            connect(&xfconfWatcher_, &QDBusServiceWatcher::serviceRegistered, this,
                    &DesktopTheme::readXfconfSettings);
            // If xfconf is not running, both replies are errors and read as not dark; the
            // registration watch asks again once it starts.
            readXfconfSettings();
            return;
        }
        case TrayHost::plasma:
        case TrayHost::lxqt: {
            // Settings are saved by writing a new file in the folder, so the folder is watched
            // as well as the files.
            const QStringList watched =
                host == TrayHost::plasma
                    ? QStringList{configHome(), kdeglobals(), plasmarc()}
                    : QStringList{configHome() + QStringLiteral("/lxqt"), lxqtConf()};
            // Only existing paths are added; a file created later is picked up through the watched
            // folder and readFiles().
            for (const QString& path : watched)
                if (QFileInfo::exists(path)) files_.addPath(path);
            connect(&files_, &QFileSystemWatcher::fileChanged, this, &DesktopTheme::readFiles);
            connect(&files_, &QFileSystemWatcher::directoryChanged, this, &DesktopTheme::readFiles);
            readFiles();
            return;
        }
        case TrayHost::mate:
        case TrayHost::unknown:
            set(std::nullopt, std::nullopt);
            return;
    }
}

void DesktopTheme::readFiles() {
    if (host_ == TrayHost::plasma) {
        set(plasmaBarDark(kdeglobals(), plasmarc()), plasmaWindowsDark(kdeglobals()));
        // A file replaced by a new one leaves the watch; watch the new one.
        for (const QString& path : {kdeglobals(), plasmarc()})
            if (QFileInfo::exists(path) && !files_.files().contains(path)) files_.addPath(path);
    } else if (host_ == TrayHost::lxqt) {
        // LXQt has one theme for panel and windows, so one reading serves both.
        const auto dark = lxqtDark(lxqtConf());
        set(dark, dark);
        if (QFileInfo::exists(lxqtConf()) && !files_.files().contains(lxqtConf()))
            files_.addPath(lxqtConf());
    }
}

void DesktopTheme::readXfconfSettings() {
    readXfconf(panelChannel, panelDarkMode);
    readXfconf(xsettingsChannel, themeName);
}

void DesktopTheme::readXfconf(const QString& channel, const QString& property) {
    auto call = stateQuery(xfconfService, xfconfPath, xfconfService, QStringLiteral("GetProperty"));
    call << channel << property;
    auto* watcher =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, channel, property, host = host_](QDBusPendingCallWatcher* w) {
                // Scheduled before the early return, so every watcher is freed.
                w->deleteLater();
                if (host != host_) return;
                QDBusPendingReply<QDBusVariant> reply = *w;
                // A property never set reads as an error: the default (no dark mode, the
                // default light theme). So does xfconf not running yet; it is asked again when
                // it starts.
                applyXfconf(channel, property,
                            reply.isError() ? QVariant() : unwrap(reply.value().variant()));
            });
}

void DesktopTheme::xfconfChanged(const QString& channel, const QString& property,
                                 const QDBusVariant& value) {
    applyXfconf(channel, property, unwrap(value.variant()));
}

void DesktopTheme::applyXfconf(const QString& channel, const QString& property,
                               const QVariant& value) {
    // Signals for the XFCE properties are ignored unless XFCE is the followed host.
    if (host_ != TrayHost::xfce) return;
    if (channel == panelChannel && property == panelDarkMode)
        xfcePanelDark_ = value.toBool();
    else if (channel == xsettingsChannel && property == themeName)
        xfceTheme_ = value.toString();
    else
        return;
    // An error answer counts as arrived: an empty QVariant gives toBool() false and toString() "",
    // which namedDark() reads as not dark.
    if (!xfcePanelDark_ || !xfceTheme_) return;  // the other answer is still to come
    const bool themeDark = namedDark(*xfceTheme_);
    // The panel's dark mode takes the dark variant of the theme; a dark theme is dark anyway.
    set(*xfcePanelDark_ || themeDark, themeDark);
}

void DesktopTheme::set(std::optional<bool> bar, std::optional<bool> windows) {
    // Equal readings emit nothing, so repeated file or property events cause no redraw.
    if (bar == barDark_ && windows == windowsDark_) return;
    barDark_ = bar;
    windowsDark_ = windows;
    emit changed();
}

}  // namespace brimwell::desktop
