/*
 * Runs desktop::Notifications and LimitAlerts against a fake notification server, which registers
 * the freedesktop notification service on the session bus over its own named connection. The tests
 * skip unless BRIMWELL_PRIVATE_BUS is set. The first test checks the Notify arguments and that
 * only the default action on the id Notify returned fires activated. The second drives Store scans
 * of limits.json with a settable clock and a manual loop, recreating the store, notifications and
 * alerts while the home and settings file stay, to check each alert is shown once.
 */
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <cstdlib>
#include <optional>
#include <string>

#include "desktop/Notifications.h"
#include "menubar/LimitAlerts.h"
#include "platform/Paths.h"
#include "support/ManualLoop.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"
#include "usage/Store.h"

namespace brimwell::menubar {
namespace {

const QString serverPath = "/org/freedesktop/Notifications";
const QString serverInterface = "org.freedesktop.Notifications";

// A notification server as the desktop runs one: it records what it is asked to show and
// numbers the notifications from 1.
class FakeServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // One Notify call's arguments, without the replaced id and the timeout.
    struct Shown {
        QString app, icon, summary, body;
        QStringList actions;
        QVariantMap hints;
    };
    QList<Shown> shown;

    QStringList summaries() const {
        QStringList out;
        for (const Shown& s : shown) out.append(s.summary);
        return out;
    }

public slots:
    // The replaced id and the timeout are ignored. Returning the list's size after the append
    // makes the first notification id 1, which the test's invoke calls then target.
    uint Notify(const QString& app, uint, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int) {
        shown.append({app, icon, summary, body, actions, hints});
        return static_cast<uint>(shown.size());
    }
    QStringList GetCapabilities() { return {"actions", "body"}; }
};

// The server on a connection of its own, on the test's private bus.
struct NotificationsTest : ::testing::Test {
    // A connection named "server", apart from the default session connection, owns the object and
    // service, so TearDown can drop it by name.
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "server");
    FakeServer server;

    void SetUp() override {
        if (!std::getenv("BRIMWELL_PRIVATE_BUS")) GTEST_SKIP() << "needs the private bus wrapper";
        ASSERT_TRUE(bus.registerObject(serverPath, &server, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(bus.registerService("org.freedesktop.Notifications"));
    }
    void TearDown() override {
        bus.unregisterService("org.freedesktop.Notifications");
        QDBusConnection::disconnectFromBus("server");
    }
    // Sends ActionInvoked from the server's path and interface with a notification id and an
    // action key, as a desktop server does when a notification is clicked.
    void invoke(uint id, const QString& action) {
        auto signal = QDBusMessage::createSignal(serverPath, serverInterface, "ActionInvoked");
        signal << id << action;
        bus.send(signal);
    }
    // Runs the event loop for a while, so that anything still on its way arrives.
    static void settle() {
        // The condition is never true, so this always waits out the whole 300 timeout.
        test::waitFor([] { return false; }, 300);
    }
};

TEST_F(NotificationsTest, ComeFromBrimwellAndAClickOnOneOfOursOpensThePanel) {
    desktop::Notifications notifications;
    int activated = 0;
    QObject::connect(&notifications, &desktop::Notifications::activated, [&] { ++activated; });
    notifications.show("5-hour limit at 85%", "Resets in 1h 15m");
    ASSERT_TRUE(test::waitFor([&] { return server.shown.size() == 1; }));
    const auto& shown = server.shown[0];
    EXPECT_EQ(shown.app, "Brimwell");
    EXPECT_EQ(shown.icon, "brimwell");
    EXPECT_EQ(shown.summary, "5-hour limit at 85%");
    EXPECT_EQ(shown.body, "Resets in 1h 15m");
    ASSERT_GE(shown.actions.size(), 2);
    EXPECT_EQ(shown.actions[0], "default");
    EXPECT_EQ(shown.hints.value("desktop-entry").toString(), "brimwell");

    // Id 7 was never returned by Notify, and "other" is not the default action, so only the third
    // signal may count; settle then confirms that no second activation arrives late.
    invoke(7, "default");  // another program's notification
    invoke(1, "other");
    invoke(1, "default");
    ASSERT_TRUE(test::waitFor([&] { return activated > 0; }));
    settle();
    EXPECT_EQ(activated, 1);

    // Without a server the notification goes nowhere, and nothing waits for it.
    bus.unregisterService("org.freedesktop.Notifications");
    // With the service gone, show must return without blocking, and the server records nothing
    // more.
    notifications.show("Weekly limit reached", "");
    settle();
    EXPECT_EQ(server.shown.size(), 1);
}

TEST_F(NotificationsTest, AWindowRisingToItsLimitAndResettingIsToldOnceEachAcrossRestarts) {
    test::TempHome home;
    test::ManualLoop loop;
    platform::Defaults defaults{platform::Paths::settingsFile()};
    const double start = 1'750'000'000;
    const double resets = start + 5 * 3600;
    double now = start;
    std::optional<usage::Store> store;
    std::optional<desktop::Notifications> notifications;
    std::optional<LimitAlerts> alerts;

    // Waits up to 30 for the store to post to the loop, then runs the posted work here, so the
    // alerts see the new state before the test goes on.
    const auto published = [&] {
        ASSERT_TRUE(loop.waitForPost(30));
        loop.runPending();
    };
    // The store comes first and the alerts last, because the alerts take the store and their show
    // callback uses notifications; quit resets them in the reverse order.
    const auto launch = [&] {
        store.emplace(loop, defaults, [&] { return now; });
        notifications.emplace();
        alerts.emplace(*store, defaults, loop,
                       LimitAlerts::Environment{
                           [&] { return now; }, platform::Locale("en_US", "America/New_York"),
                           [&](const limits::AlertLedger::Alert& alert) {
                               notifications->show(QString::fromStdString(alert.summary),
                                                   QString::fromStdString(alert.body));
                           }});
        published();
    };
    const auto quit = [&] {
        alerts.reset();
        notifications.reset();
        store.reset();
    };
    // Claude Code reports the 5-hour window at `percent`, and the store reads it.
    const auto report = [&](int percent) {
        // The reset is written as integer seconds, one of the forms the limits file accepts.
        home.write(".claude/quillmark/limits.json",
                   R"({"rate_limits":{"five_hour":{"used_percentage":)" + std::to_string(percent) +
                       R"(,"resets_at":)" + std::to_string(static_cast<long long>(resets)) + "}}}");
        store->scan();
        published();
    };

    launch();
    now = start + 3600;
    // At 70 % nothing is shown; at 85 % one alert appears, whose body counts the 3 hours from
    // start + 2 h to the reset at start + 5 h.
    report(70);
    now = start + 2 * 3600;
    report(85);
    ASSERT_TRUE(test::waitFor([&] { return server.shown.size() == 1; }));
    EXPECT_EQ(server.shown[0].body, "Resets in 3h 0m");

    quit();
    // The relaunch reads the same 85 % state, but the alert must not be shown again.
    launch();
    settle();
    EXPECT_EQ(server.shown.size(), 1) << "a restart tells nothing again";
    now = start + 3 * 3600;
    // Going over 100 % brings the second alert, "5-hour limit reached".
    report(101);
    ASSERT_TRUE(test::waitFor([&] { return server.shown.size() == 2; }));

    // The reset passes; the next scan notices it.
    now = resets + 60;
    // The file is unchanged; the clock alone has moved past the reset, which brings the third
    // alert.
    store->scan();
    published();
    ASSERT_TRUE(test::waitFor([&] { return server.shown.size() == 3; }));

    quit();
    launch();
    // After a second restart, a later scan past the same reset must not tell the reset again, so
    // the server ends with exactly the three summaries.
    now = resets + 120;
    store->scan();
    published();
    settle();
    EXPECT_EQ(server.summaries(), (QStringList{"5-hour limit at 85%", "5-hour limit reached",
                                               "Your 5-hour window has reset"}));
    quit();
}

}  // namespace
}  // namespace brimwell::menubar

#include "NotificationsTest.moc"
