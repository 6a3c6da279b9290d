// The status item as trays come and go: a watcher of the test's own appears late, goes and comes
// back, on a private session bus (the tray_tests_dbus test runs these under dbus-run-session).
// The window is Qt's offscreen one; there is no XEmbed tray.
#include <gtest/gtest.h>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QPointer>

#include "FakeWatcher.h"
#include "PatternStrip.h"
#include "support/WaitFor.h"
#include "tray/NotifierItem.h"
#include "tray/SwitchingStatusItem.h"
#include "tray/WindowStatusItem.h"

using namespace brimwell;
using tray::SwitchingStatusItem;
using Place = SwitchingStatusItem::Place;

namespace {

QVariant itemProperty(const QString& service, const QString& name) {
    QDBusMessage get = QDBusMessage::createMethodCall(
        service, QStringLiteral("/StatusNotifierItem"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.kde.StatusNotifierItem") << name;
    QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(get);
    EXPECT_TRUE(test::waitFor([&] { return pending.isFinished(); }));
    const QDBusMessage reply = pending.reply();
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return reply.arguments().first().value<QDBusVariant>().variant();
}

// Generous bounds: each is the time a step may take, never a time asserted.
constexpr int bound = 10000;

class NotifierTraysComeAndGo : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("BRIMWELL_PRIVATE_BUS"))
            GTEST_SKIP() << "runs on the private bus of the tray_tests_dbus test";
    }

    // The item, given what the controller gives it: two dials, their names, a tooltip.
    void start(SwitchingStatusItem::Waits waits) {
        item = std::make_unique<SwitchingStatusItem>(tray::StatusItemEnvironment{}, waits);
        item->changed = [this] { places.push_back(item->place()); };
        item->setDialNames({QStringLiteral("5 hours"), QStringLiteral("Week")});
        item->setToolTip(QStringLiteral("Week: 87%\n5 hours: 42%"));
        item->setPicture(test::patternStrip({Qt::red, Qt::blue}), 2);
        item->setPlaceholder(2);
    }

    bool placed(Place place) {
        return test::waitFor([&] { return item->place() == place && item->visible(); }, bound);
    }

    // Both dials registered with the watcher, named and with their tooltips.
    void expectDialsInTheTray() {
        ASSERT_TRUE(test::waitFor([&] { return watcher->items().size() == 2; }, bound));
        ASSERT_TRUE(test::waitFor([&] { return item->visible(); }, bound));
        EXPECT_TRUE(item->framesCostTheDesktop());
        const QStringList services = watcher->items();
        EXPECT_EQ(itemProperty(services[0], "Title").toString(), "Brimwell: 5 hours");
        EXPECT_EQ(itemProperty(services[1], "Title").toString(), "Brimwell: Week");
        const auto tip = qdbus_cast<tray::NotifierItem::ToolTip>(
            itemProperty(services[0], "ToolTip").value<QDBusArgument>());
        EXPECT_EQ(tip.title, "5 hours: 42%");
        EXPECT_EQ(item->sample().picture, 2);
    }

    void expectTheWindow() {
        auto* window = dynamic_cast<tray::WindowStatusItem*>(item->backend());
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->window().isVisible());
        EXPECT_EQ(window->window().toolTip(), "Week: 87%\n5 hours: 42%");
        EXPECT_EQ(item->sample().picture, 2);
        EXPECT_FALSE(item->framesCostTheDesktop());
    }

    std::unique_ptr<test::FakeWatcher> watcher;
    std::unique_ptr<SwitchingStatusItem> item;
    std::vector<Place> places;  // where the item was each time it said it changed
};

}  // namespace

TEST_F(NotifierTraysComeAndGo, StartedBeforeThePanelItShowsTheWindowThenMovesIntoTheTray) {
    start({.startMs = 200, .lostMs = 200});
    EXPECT_FALSE(item->visible()) << "nothing is shown before a tray had its time to appear";
    ASSERT_TRUE(placed(Place::window));
    expectTheWindow();
    QPointer<QWidget> window = &dynamic_cast<tray::WindowStatusItem*>(item->backend())->window();

    watcher = std::make_unique<test::FakeWatcher>();
    ASSERT_TRUE(placed(Place::notifier));
    expectDialsInTheTray();
    EXPECT_TRUE(window.isNull()) << "the window closes";
    EXPECT_EQ(places.back(), Place::notifier) << "the owner heard of the move";
}

TEST_F(NotifierTraysComeAndGo, APanelThatRestartsGetsTheDialsBackWithoutTheWindow) {
    watcher = std::make_unique<test::FakeWatcher>();
    // A tray that goes gets a minute to come back here: the window never shows.
    start({.startMs = 200, .lostMs = 60000});
    ASSERT_TRUE(placed(Place::notifier));
    expectDialsInTheTray();
    for (int restart = 0; restart < 2; ++restart) {
        SCOPED_TRACE(restart);
        watcher.reset();
        ASSERT_TRUE(test::waitFor([&] { return !item->visible(); }, bound));
        watcher = std::make_unique<test::FakeWatcher>();
        expectDialsInTheTray();
    }
    EXPECT_EQ(item->place(), Place::notifier);
    for (Place place : places) EXPECT_EQ(place, Place::notifier);
}

TEST_F(NotifierTraysComeAndGo, ANewOwnerOfTheWatchersNameGetsTheDials) {
    // A panel replaced by another (plasmashell --replace): the name passes from one watcher to
    // the next with no moment without an owner.
    auto first = std::make_unique<test::FakeWatcher>(true, QStringLiteral("first-watcher"));
    start({.startMs = 200, .lostMs = 60000});
    ASSERT_TRUE(placed(Place::notifier));
    ASSERT_TRUE(test::waitFor([&] { return first->items().size() == 2; }, bound));

    watcher = std::make_unique<test::FakeWatcher>(true, QStringLiteral("second-watcher"));
    expectDialsInTheTray();
    EXPECT_EQ(item->place(), Place::notifier);
    for (Place place : places) EXPECT_EQ(place, Place::notifier);
}

TEST_F(NotifierTraysComeAndGo, ATrayThatStaysAwayLeavesTheWindowUntilItComesBack) {
    watcher = std::make_unique<test::FakeWatcher>();
    start({.startMs = 200, .lostMs = 200});
    ASSERT_TRUE(placed(Place::notifier));
    expectDialsInTheTray();

    watcher.reset();
    ASSERT_TRUE(placed(Place::window));
    expectTheWindow();

    // The popup was open meanwhile: the tray that comes back offers no tooltip either.
    item->setQuiet(true);
    watcher = std::make_unique<test::FakeWatcher>();
    ASSERT_TRUE(placed(Place::notifier));
    ASSERT_TRUE(test::waitFor([&] { return watcher->items().size() == 2; }, bound));
    EXPECT_EQ(itemProperty(watcher->items()[0], "Title").toString(), "");
    item->setQuiet(false);
    expectDialsInTheTray();
}

TEST_F(NotifierTraysComeAndGo, AWatcherCountsOnceItsHostHasRegistered) {
    // The panel's watcher is on the bus before its tray is ready to show anything.
    watcher = std::make_unique<test::FakeWatcher>(false);
    start({.startMs = 200, .lostMs = 200});
    ASSERT_TRUE(placed(Place::window));
    watcher->setHost(true);
    ASSERT_TRUE(placed(Place::notifier));
    expectDialsInTheTray();

    // The host leaves, the watcher stays (Plasma's shell restarting beside kded).
    watcher->setHost(false);
    ASSERT_TRUE(placed(Place::window));
    watcher->setHost(true);
    ASSERT_TRUE(placed(Place::notifier));
}
