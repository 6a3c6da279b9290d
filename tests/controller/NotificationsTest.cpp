#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "controller/LimitAlerts.h"
#include "desktop/Notifications.h"
#include "platform/Paths.h"
#include "support/ManualLoop.h"
#include "support/PseudoLocale.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"
#include "usage/Store.h"

namespace brimwell::controller {
namespace {

const QString serverPath = "/org/freedesktop/Notifications";
const QString serverInterface = "org.freedesktop.Notifications";

// A notification server as the desktop runs one: it records what it is asked to show and
// numbers the notifications from 1.
class FakeServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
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
    uint Notify(const QString& app, uint, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int) {
        shown.append({app, icon, summary, body, actions, hints});
        return static_cast<uint>(shown.size());
    }
    QStringList GetCapabilities() { return {"actions", "body"}; }
};

// The server on a connection of its own, on the test's private bus.
struct NotificationsTest : ::testing::Test {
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
    void invoke(uint id, const QString& action) {
        auto signal = QDBusMessage::createSignal(serverPath, serverInterface, "ActionInvoked");
        signal << id << action;
        bus.send(signal);
    }
    // Runs the event loop for a while, so that anything still on its way arrives.
    static void settle() {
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

    invoke(7, "default");  // another program's notification
    invoke(1, "other");
    invoke(1, "default");
    ASSERT_TRUE(test::waitFor([&] { return activated > 0; }));
    settle();
    EXPECT_EQ(activated, 1);

    // Without a server the notification goes nowhere, and nothing waits for it.
    bus.unregisterService("org.freedesktop.Notifications");
    notifications.show("Weekly limit reached", "");
    settle();
    EXPECT_EQ(server.shown.size(), 1);
}

// The program's alerts, started and quit as a test asks, in a home of its own where Claude Code
// reports the 5-hour window. The clock can be set apart from the time that passes.
struct Program {
    test::TempHome home;
    test::ManualLoop loop;
    platform::Defaults defaults{platform::Paths::settingsFile()};
    static constexpr double start = 1'750'000'000;
    static constexpr double resets = start + 5 * 3600;
    double now = start;     // the clock
    double elapsed = 1000;  // the time passed since boot
    std::optional<usage::Store> store;
    std::optional<desktop::Notifications> notifications;
    std::optional<LimitAlerts> alerts;

    void published() {
        ASSERT_TRUE(loop.waitForPost(30));
        loop.runPending();
    }
    void launch() {
        store.emplace(loop, defaults, [this] { return now; });
        notifications.emplace();
        alerts.emplace(*store, defaults, loop,
                       LimitAlerts::Environment{
                           [this] { return now; }, platform::Locale("en_US", "America/New_York"),
                           [this](const LimitAlerts::Alert& alert, std::function<bool()> due) {
                               notifications->show(QString::fromStdString(alert.summary),
                                                   QString::fromStdString(alert.body),
                                                   std::move(due));
                           },
                           [this] { return elapsed; }});
        published();
    }
    void quit() {
        alerts.reset();
        notifications.reset();
        store.reset();
    }
    // Time passes, and the clock with it.
    void pass(double seconds) {
        now += seconds;
        elapsed += seconds;
    }
    void scan() {
        store->scan();
        published();
    }
    // Claude Code reports the 5-hour window at `percent`, and the store reads it.
    void report(int percent, double at = resets) {
        home.write(".claude/quillmark/limits.json",
                   R"({"rate_limits":{"five_hour":{"used_percentage":)" + std::to_string(percent) +
                       R"(,"resets_at":)" + std::to_string(static_cast<long long>(at)) + "}}}");
        scan();
    }
};

TEST_F(NotificationsTest, AWindowRisingToItsLimitAndResettingIsToldOnceEachAcrossRestarts) {
    Program p;
    p.launch();
    p.pass(3600);
    p.report(70);
    p.pass(3600);
    p.report(85);
    ASSERT_TRUE(test::waitFor([&] { return server.shown.size() == 1; }));
    EXPECT_EQ(server.shown[0].body, "Resets in 3h 0m");

    p.quit();
    p.launch();
    settle();
    EXPECT_EQ(server.shown.size(), 1) << "a restart tells nothing again";
    p.pass(3600);
    p.report(101);
    ASSERT_TRUE(test::waitFor([&] { return server.shown.size() == 2; }));

    // The reset passes; the next scan notices it.
    p.pass(2 * 3600 + 60);
    p.scan();
    ASSERT_TRUE(test::waitFor([&] { return server.shown.size() == 3; }));

    p.quit();
    p.launch();
    p.pass(60);
    p.scan();
    settle();
    EXPECT_EQ(server.summaries(), (QStringList{"5-hour limit at 85%", "5-hour limit reached",
                                               "Your 5-hour window has reset"}));
    p.quit();
}

TEST_F(NotificationsTest, AlertsSpeakTheUsersLanguage) {
    const test::PseudoLocale pseudo;
    Program p;
    p.launch();
    p.pass(3600);
    p.report(85);
    ASSERT_TRUE(test::waitFor([&] { return server.shown.size() == 1; }));
    const auto& shown = server.shown[0];
    EXPECT_EQ(shown.summary, QString("⟦5-hour limit at 85%⟧"));
    EXPECT_EQ(shown.body, QString("⟦resets in 4h 0m⟧"));
    EXPECT_EQ(shown.actions, (QStringList{"default", "⟦Show usage⟧"}));
    EXPECT_EQ(shown.app, "Brimwell") << "the program's name stays";
    p.quit();
}

TEST_F(NotificationsTest, AnAlertNotShownIsShownOnceWhenAServerAppearsWithinItsWindow) {
    bus.unregisterService("org.freedesktop.Notifications");
    Program p;
    p.launch();
    p.pass(3600);
    p.report(85);
    settle();  // the call fails: no server
    ASSERT_TRUE(bus.registerService("org.freedesktop.Notifications"));
    ASSERT_TRUE(test::waitFor([&] { return server.shown.size() == 1; }));
    EXPECT_EQ(server.shown[0].summary, "5-hour limit at 85%");
    // The server goes and comes again: nothing is shown twice.
    bus.unregisterService("org.freedesktop.Notifications");
    ASSERT_TRUE(bus.registerService("org.freedesktop.Notifications"));
    settle();
    EXPECT_EQ(server.shown.size(), 1);

    // Reached while no server runs, and the window resets before one comes: said too late, the
    // alert would be wrong, so only the reset is shown.
    bus.unregisterService("org.freedesktop.Notifications");
    p.pass(3600);
    p.report(100);
    settle();
    p.pass(3 * 3600 + 60);
    p.scan();
    settle();
    ASSERT_TRUE(bus.registerService("org.freedesktop.Notifications"));
    test::waitFor([&] { return server.shown.size() >= 2; });
    settle();
    EXPECT_EQ(server.summaries(),
              (QStringList{"5-hour limit at 85%", "Your 5-hour window has reset"}));
    p.quit();
}

TEST_F(NotificationsTest, AClockSetForwardAndBackNeitherClaimsAResetNorRepeatsAnAlert) {
    Program p;
    p.launch();
    p.pass(3600);
    p.report(100);
    ASSERT_TRUE(test::waitFor([&] { return server.shown.size() == 1; }));
    // The clock is set a day ahead, then back, while the program runs.
    p.now += 86400;
    p.scan();
    settle();
    p.now -= 86400;
    p.pass(60);
    p.scan();
    settle();
    EXPECT_EQ(server.summaries(), QStringList{"5-hour limit reached"});
    // The reset passes in time.
    p.pass(4 * 3600);
    p.scan();
    ASSERT_TRUE(test::waitFor([&] { return server.shown.size() == 2; }));
    EXPECT_EQ(server.shown[1].summary, "Your 5-hour window has reset");
    p.quit();
}

TEST_F(NotificationsTest, AStateFolderThatCannotBeWrittenRepeatsNoAlertAtEveryStart) {
    Program p;
    // A file where the state folder goes: the ledger can never be saved, whoever runs this.
    p.home.write(".local/state/brimwell", "not a folder");
    p.launch();
    p.pass(3600);
    p.report(70);
    p.pass(600);
    p.report(85);
    ASSERT_TRUE(test::waitFor([&] { return server.shown.size() == 1; }));
    for (int start = 0; start < 3; ++start) {
        p.quit();
        p.pass(60);
        p.launch();
        settle();
    }
    EXPECT_EQ(server.summaries(), QStringList{"5-hour limit at 85%"});
    // What happens while it runs is still told, once.
    p.report(100);
    p.report(100);
    ASSERT_TRUE(test::waitFor([&] { return server.shown.size() == 2; }));
    settle();
    EXPECT_EQ(server.summaries(), (QStringList{"5-hour limit at 85%", "5-hour limit reached"}));
    p.quit();
}

}  // namespace
}  // namespace brimwell::controller

#include "NotificationsTest.moc"
