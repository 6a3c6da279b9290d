#pragma once

#include <QDBusServiceWatcher>
#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <optional>

#include "desktop/TrayHost.h"

class QDBusVariant;

namespace brimwell::desktop {

// What a desktop's own settings say about dark, for desktops where no portal may answer: the
// bar the tray sits on, and the desktop's windows. Read for the tray host's desktop: Plasma's
// colour scheme and Plasma theme (kdeglobals, plasmarc), XFCE's panel dark mode and GTK theme
// (over xfconf), LXQt's theme (lxqt.conf). GNOME's top bar and the bars of wlroots compositors
// are dark in every theme. Followed while they change; nothing known means nothing said. Main
// thread only.
class DesktopTheme : public QObject {
    Q_OBJECT

public:
    DesktopTheme() = default;

    // Reads (and from now on follows) what `host`'s desktop says.
    void follow(TrayHost host);
    TrayHost host() const { return host_; }

    std::optional<bool> barDark() const { return barDark_; }
    std::optional<bool> windowsDark() const { return windowsDark_; }

    // The readings themselves, from the files' contents and the settings' values.
    // kdeglobals: the window colour of the colour scheme, else its name.
    static std::optional<bool> plasmaWindowsDark(const QString& kdeglobals);
    // plasmarc: a Plasma theme named dark or light decides; the default theme follows the
    // colour scheme.
    static std::optional<bool> plasmaBarDark(const QString& kdeglobals, const QString& plasmarc);
    // lxqt.conf: a theme named dark or light.
    static std::optional<bool> lxqtDark(const QString& lxqtConf);
    // A GTK or Qt theme's name says dark ("Adwaita-dark", "Greybird-dark").
    static bool namedDark(const QString& theme);

signals:
    void changed();

private slots:
    void xfconfChanged(const QString& channel, const QString& property, const QDBusVariant& value);

private:
    void readFiles();
    void readXfconfSettings();
    void readXfconf(const QString& channel, const QString& property);
    void applyXfconf(const QString& channel, const QString& property, const QVariant& value);
    void set(std::optional<bool> bar, std::optional<bool> windows);

    TrayHost host_ = TrayHost::unknown;
    std::optional<bool> barDark_, windowsDark_;
    std::optional<bool> xfcePanelDark_;
    std::optional<QString> xfceTheme_;
    QFileSystemWatcher files_;
    QDBusServiceWatcher xfconfWatcher_;  // xfconf starting after the panel's first question
};

}  // namespace brimwell::desktop
