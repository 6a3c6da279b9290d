#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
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
    setenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME", 1);
    EXPECT_EQ(desktop.trayAppearance("auto"), drawing::Appearance::dark)
        << "GNOME's top bar is dark in every theme";
    unsetenv("XDG_CURRENT_DESKTOP");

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
}

}  // namespace
}  // namespace brimwell::desktop

#include "DesktopSettingsTest.moc"
