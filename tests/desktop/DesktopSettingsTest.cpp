#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QObject>
#include <cstdlib>

#include "desktop/DesktopSettings.h"
#include "support/WaitFor.h"

namespace brimwell::desktop {
namespace {

const QString portalPath = "/org/freedesktop/portal/desktop";

// The desktop portal's settings as an older portal serves them: Read wraps the value in a
// second variant, and a key it does not know is an error.
class FakePortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    QMap<QString, QVariant> values;

public slots:
    QDBusVariant Read(const QString& group, const QString& key) {
        const auto value = values.find(group + " " + key);
        if (value == values.end()) {
            sendErrorReply("org.freedesktop.portal.Error.NotFound", "Requested setting not found");
            return {};
        }
        return QDBusVariant(QVariant::fromValue(QDBusVariant(*value)));
    }
};

class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    bool active = false;

public slots:
    bool GetActive() { return active; }
};

// GNOME's screensaver answers under its own interface name.
class FakeGnomeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.ScreenSaver")

public slots:
    bool GetActive() { return true; }
};

// XFCE's settings daemon, with the panel in dark mode.
class FakeXfconf : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.xfce.Xfconf")

public slots:
    QDBusVariant GetProperty(const QString& channel, const QString& property) {
        if (channel == "xfce4-panel" && property == "/panels/dark-mode") return QDBusVariant(true);
        sendErrorReply("org.xfce.Xfconf.Error.PropertyNotFound", "Property not found");
        return {};
    }
};

// The portal and the screensaver on a connection of their own, on the test's private bus.
struct DesktopSettingsTest : ::testing::Test {
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "desktop");
    FakePortal portal;
    FakeScreenSaver screensaver;

    void SetUp() override {
        if (!std::getenv("BRIMWELL_PRIVATE_BUS")) GTEST_SKIP() << "needs the private bus wrapper";
        portal.values["org.freedesktop.appearance color-scheme"] = 1u;  // dark
        portal.values["org.freedesktop.appearance reduced-motion"] = 1u;
        screensaver.active = true;
        ASSERT_TRUE(bus.registerObject(portalPath, &portal, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(bus.registerService("org.freedesktop.portal.Desktop"));
        ASSERT_TRUE(bus.registerObject("/org/freedesktop/ScreenSaver", &screensaver,
                                       QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(bus.registerService("org.freedesktop.ScreenSaver"));
    }
    void TearDown() override {
        bus.unregisterService("org.freedesktop.portal.Desktop");
        bus.unregisterService("org.freedesktop.ScreenSaver");
        QDBusConnection::disconnectFromBus("desktop");
    }
    void settingChanged(const QString& group, const QString& key, const QVariant& value) {
        auto signal = QDBusMessage::createSignal(portalPath, "org.freedesktop.portal.Settings",
                                                 "SettingChanged");
        signal << group << key << QVariant::fromValue(QDBusVariant(value));
        bus.send(signal);
    }
};

TEST_F(DesktopSettingsTest, ReadsThePortalAndTheScreensaverAndFollowsTheirSignals) {
    DesktopSettings desktop;
    int changes = 0;
    QObject::connect(&desktop, &DesktopSettings::changed, [&] { ++changes; });
    ASSERT_TRUE(test::waitFor([&] {
        return desktop.prefersDark() == true && desktop.reduceMotion() && desktop.screenLocked();
    }));
    unsetenv("XDG_CURRENT_DESKTOP");
    EXPECT_EQ(desktop.trayAppearance("auto"), drawing::Appearance::dark);
    EXPECT_EQ(desktop.trayAppearance("light"), drawing::Appearance::light);

    const int before = changes;
    settingChanged("org.freedesktop.appearance", "color-scheme", 2u);  // light
    ASSERT_TRUE(test::waitFor([&] { return desktop.prefersDark() == false; }));
    EXPECT_EQ(changes, before + 1);
    EXPECT_EQ(desktop.trayAppearance("auto"), drawing::Appearance::light);
    EXPECT_EQ(desktop.trayAppearance("dark"), drawing::Appearance::dark);
    {
        portal.values["org.freedesktop.appearance color-scheme"] = 2u;  // light
        setenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME", 1);
        DesktopSettings gnome;
        unsetenv("XDG_CURRENT_DESKTOP");
        ASSERT_TRUE(test::waitFor([&] { return gnome.prefersDark() == false; }));
        EXPECT_EQ(gnome.trayAppearance("auto"), drawing::Appearance::dark)
            << "GNOME's top bar is dark in every theme, also with light windows";
    }

    settingChanged("org.freedesktop.appearance", "color-scheme", 0u);  // no preference
    ASSERT_TRUE(test::waitFor([&] { return !desktop.prefersDark().has_value(); }));
    settingChanged("org.gnome.desktop.interface", "enable-animations", true);
    ASSERT_TRUE(test::waitFor([&] { return !desktop.reduceMotion(); }));
    settingChanged("org.example.unrelated", "color-scheme", 1u);

    auto unlocked = QDBusMessage::createSignal("/org/freedesktop/ScreenSaver",
                                               "org.freedesktop.ScreenSaver", "ActiveChanged");
    unlocked << false;
    bus.send(unlocked);
    ASSERT_TRUE(test::waitFor([&] { return !desktop.screenLocked(); }));
    EXPECT_FALSE(desktop.prefersDark().has_value()) << "another group's key changes nothing";
}

TEST_F(DesktopSettingsTest, WithoutAPortalTheDefaultsHold) {
    bus.unregisterService("org.freedesktop.portal.Desktop");
    bus.unregisterService("org.freedesktop.ScreenSaver");
    DesktopSettings desktop;
    test::waitFor([] { return false; }, 300);  // time for any answer to come
    EXPECT_FALSE(desktop.prefersDark().has_value());
    EXPECT_FALSE(desktop.reduceMotion());
    EXPECT_FALSE(desktop.screenLocked());
    EXPECT_EQ(desktop.trayAppearance("auto"), drawing::Appearance::either)
        << "nothing tells the bar's colour: art that reads on both";
}

// The private bus can start a stand-in for each service asked about here (the portal, both
// screensavers, xfconf); a stand-in only writes its name into $BRIMWELL_STARTED_SERVICES. In a
// Plasma session with GNOME installed, the bus would start a piece of GNOME Shell that way.
TEST_F(DesktopSettingsTest, StartsNoServiceAndAsksThoseThatAppearLater) {
    const char* started = std::getenv("BRIMWELL_STARTED_SERVICES");
    if (!started) GTEST_SKIP() << "needs the private bus wrapper's stand-in services";
    bus.unregisterService("org.freedesktop.portal.Desktop");
    bus.unregisterService("org.freedesktop.ScreenSaver");
    setenv("XDG_CURRENT_DESKTOP", "XFCE", 1);  // so the panel's settings are asked of xfconf
    DesktopSettings desktop;
    unsetenv("XDG_CURRENT_DESKTOP");
    // A round trip on the same connection: the bus has handled every question asked before it,
    // and would have started the stand-ins by then.
    QDBusConnection::sessionBus().interface()->serviceOwner("org.freedesktop.DBus");
    const auto startedServices = [&] {
        QFile file(started);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    EXPECT_FALSE(test::waitFor([&] { return !startedServices().isEmpty(); }, 1000))
        << "started: " << startedServices().toStdString();
    EXPECT_FALSE(desktop.screenLocked());
    EXPECT_EQ(desktop.prefersDark(), false) << "no portal, no xfconf: XFCE's default theme";

    // The services start later, as at login: each is asked as it appears.
    FakeGnomeScreenSaver gnomeScreenSaver;
    ASSERT_TRUE(bus.registerObject("/org/gnome/ScreenSaver", &gnomeScreenSaver,
                                   QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService("org.gnome.ScreenSaver"));
    EXPECT_TRUE(test::waitFor([&] { return desktop.screenLocked(); }));
    ASSERT_TRUE(bus.registerService("org.freedesktop.portal.Desktop"));
    EXPECT_TRUE(test::waitFor([&] { return desktop.prefersDark() == true; }));
    EXPECT_EQ(desktop.trayAppearance("auto"), drawing::Appearance::light)
        << "xfconf not running: the panel's default, light";
    FakeXfconf xfconf;
    ASSERT_TRUE(bus.registerObject("/org/xfce/Xfconf", &xfconf, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService("org.xfce.Xfconf"));
    EXPECT_TRUE(test::waitFor([&] {
        return desktop.trayAppearance("auto") == drawing::Appearance::dark;
    })) << "the panel's dark mode, read once xfconf runs";
    bus.unregisterService("org.gnome.ScreenSaver");
    bus.unregisterService("org.xfce.Xfconf");
    EXPECT_TRUE(startedServices().isEmpty()) << startedServices().toStdString();
}

}  // namespace
}  // namespace brimwell::desktop

#include "DesktopSettingsTest.moc"
