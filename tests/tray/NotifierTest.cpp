// The tray item as StatusNotifierItems, against a watcher and host of the test's own on a
// private session bus (the tray_tests_dbus test runs these under dbus-run-session).
#include <gtest/gtest.h>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>

#include "FakeWatcher.h"
#include "PatternStrip.h"
#include "desktop/Translated.h"
#include "support/PseudoLocale.h"
#include "support/WaitFor.h"
#include "tray/DBusMenuExporter.h"
#include "tray/NotifierItem.h"
#include "tray/StatusItemFactory.h"
#include "tray/SwitchingStatusItem.h"
#include "tray/TrayStatusItem.h"
#include "tray/WindowStatusItem.h"

using namespace brimwell;
using tray::DBusMenuExporter;
using tray::NotifierItem;
using tray::TrayStatusItem;
using Place = tray::SwitchingStatusItem::Place;

namespace {

const QString itemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString itemPath = QStringLiteral("/StatusNotifierItem");

QDBusMessage callAndWait(const QDBusMessage& call) {
    QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(call);
    EXPECT_TRUE(test::waitFor([&] { return pending.isFinished(); }));
    return pending.reply();
}

QDBusMessage callItem(const QString& service, const QString& path, const QString& interface,
                      const QString& method, const QVariantList& arguments = {}) {
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(arguments);
    return callAndWait(call);
}

QVariant property(const QString& service, const QString& name) {
    const QDBusMessage reply =
        callItem(service, itemPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                 QStringLiteral("Get"), {itemInterface, name});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return reply.arguments().first().value<QDBusVariant>().variant();
}

// The entries of an item's menu as a host reads them: each label's id, and the separators.
struct MenuEntries {
    QMap<QString, int> ids;
    int separators = 0;
};

MenuEntries menuOf(const QString& service) {
    const QDBusMessage reply = callItem(service, "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                                        {0, -1, QStringList()});
    MenuEntries entries;
    EXPECT_EQ(reply.arguments().size(), 2);
    if (reply.arguments().size() != 2) return entries;
    const auto root = qdbus_cast<DBusMenuExporter::Layout>(reply.arguments().at(1));
    for (const QDBusVariant& child : root.children) {
        const auto entry = qdbus_cast<DBusMenuExporter::Layout>(child.variant());
        if (entry.properties.value("type").toString() == "separator")
            ++entries.separators;
        else
            entries.ids.insert(entry.properties.value("label").toString(), entry.id);
    }
    return entries;
}

QList<NotifierItem::Pixmap> iconOf(const QString& service) {
    return qdbus_cast<QList<NotifierItem::Pixmap>>(property(service, "IconPixmap"));
}

// The pixmap of `side` pixels of an icon; its pixel at (x, y) as 0xAARRGGBB.
quint32 pixelAt(const QList<NotifierItem::Pixmap>& icon, int side, int x, int y) {
    for (const NotifierItem::Pixmap& pixmap : icon) {
        if (pixmap.width != side) continue;
        const auto* bytes =
            reinterpret_cast<const uchar*>(pixmap.argb.constData()) + 4 * (y * pixmap.width + x);
        return quint32(bytes[0]) << 24 | quint32(bytes[1]) << 16 | quint32(bytes[2]) << 8 |
               bytes[3];
    }
    ADD_FAILURE() << "no pixmap of side " << side;
    return 0;
}

class Notifier : public ::testing::Test {
protected:
    void SetUp() override {
        // Never on the session of a real desktop: the wrapper sets this up with its own bus.
        if (qEnvironmentVariableIsEmpty("BRIMWELL_PRIVATE_BUS"))
            GTEST_SKIP() << "runs on the private bus of the tray_tests_dbus test";
        watcher = std::make_unique<test::FakeWatcher>();
        item = std::make_unique<TrayStatusItem>(tray::StatusItemEnvironment{},
                                                TrayStatusItem::Transport::notifier);
        item->clicked = [this](const QRect& anchor) { anchors.push_back(anchor); };
        item->refreshRequested = [this] { ++refreshes; };
        item->quitRequested = [this] { ++quits; };
    }

    void showTwoDials() {
        item->setDialNames({QStringLiteral("5 hours"), QStringLiteral("Week")});
        item->setPicture(test::patternStrip({Qt::red, Qt::blue}), 2);
        ASSERT_TRUE(test::waitFor([&] { return watcher->items().size() == 2; }));
    }

    std::unique_ptr<test::FakeWatcher> watcher;
    std::unique_ptr<TrayStatusItem> item;
    std::vector<QRect> anchors;
    int refreshes = 0, quits = 0;
};

}  // namespace

TEST_F(Notifier, DialsRegisterInOrderAsIconsThatSortInOrder) {
    showTwoDials();
    const QStringList services = watcher->items();
    EXPECT_EQ(watcher->arrivals, services);
    const QString title0 = property(services[0], "Title").toString();
    const QString title1 = property(services[1], "Title").toString();
    // One Id for all: hosts that remember items by Id remember Brimwell once.
    EXPECT_EQ(property(services[0], "Id").toString(), "brimwell");
    EXPECT_EQ(property(services[1], "Id").toString(), "brimwell");
    EXPECT_LT(title0, title1);
    EXPECT_EQ(title0, "Brimwell: 5 hours");
    EXPECT_EQ(title1, "Brimwell: Week");
    for (const QString& service : services) {
        EXPECT_EQ(property(service, "Category").toString(), "ApplicationStatus");
        EXPECT_EQ(property(service, "Status").toString(), "Active");
        EXPECT_FALSE(property(service, "ItemIsMenu").toBool());
        EXPECT_EQ(property(service, "Menu").value<QDBusObjectPath>().path(), "/MenuBar");
    }

    // Each icon is its slot on a transparent square, in network byte order, at several sizes.
    const auto first = iconOf(services[0]);
    const auto second = iconOf(services[1]);
    for (const auto& pixmap : first) {
        EXPECT_EQ(pixmap.width, pixmap.height);
        EXPECT_EQ(pixmap.argb.size(), 4 * pixmap.width * pixmap.height);
    }
    EXPECT_EQ(pixelAt(first, 19, 9, 9), 0xffff0000u);
    EXPECT_EQ(pixelAt(second, 19, 9, 9), 0xff0000ffu);
    EXPECT_EQ(pixelAt(first, 19, 9, 18) >> 24, 0u);  // the square's padding
    EXPECT_EQ(pixelAt(first, 22, 11, 11), 0xffff0000u);

    EXPECT_TRUE(test::waitFor([&] { return item->visible(); }));
    EXPECT_EQ(item->sample().picture, 2);
}

TEST_F(Notifier, ANewStripSendsNewIconForTheDialsThatChanged) {
    showTwoDials();
    const QStringList services = watcher->items();
    watcher->newIcons.clear();
    item->setPicture(test::patternStrip({Qt::green, Qt::blue}), 2);
    ASSERT_TRUE(test::waitFor([&] { return watcher->newIcons.value(services[0]) == 1; }));
    EXPECT_EQ(pixelAt(iconOf(services[0]), 19, 9, 9), 0xff00ff00u);
    // A call to the second item returns after any signal it sent before.
    EXPECT_EQ(pixelAt(iconOf(services[1]), 19, 9, 9), 0xff0000ffu);
    EXPECT_EQ(watcher->newIcons.value(services[1]), 0);
}

TEST_F(Notifier, ToolTipClicksAndTheMenuReachTheItem) {
    showTwoDials();
    // Each dial's icon leads its tooltip with its own line: hosts show the first line as the
    // title, and some show nothing else.
    item->setToolTip(QStringLiteral("5 hours: 42%, resets in 2h\nWeek: 87%, resets Wed 10:00"));
    const QString service = watcher->items().at(1);
    auto tipOf = [](const QString& s) {
        return qdbus_cast<NotifierItem::ToolTip>(property(s, "ToolTip"));
    };
    ASSERT_TRUE(
        test::waitFor([&] { return tipOf(service).title == "Week: 87%, resets Wed 10:00"; }));
    EXPECT_EQ(tipOf(service).text, "5 hours: 42%, resets in 2h");
    EXPECT_EQ(tipOf(watcher->items().at(0)).title, "5 hours: 42%, resets in 2h");
    EXPECT_EQ(tipOf(watcher->items().at(0)).text, "Week: 87%, resets Wed 10:00");
    // Quiet while the popup is open: no tooltip, and no name that a host could show instead.
    item->setQuiet(true);
    ASSERT_TRUE(test::waitFor([&] { return tipOf(service).title.isEmpty(); }));
    EXPECT_EQ(property(service, "Title").toString(), "");
    item->setQuiet(false);
    ASSERT_TRUE(test::waitFor([&] { return !tipOf(service).title.isEmpty(); }));
    EXPECT_EQ(property(service, "Title").toString(), "Brimwell: Week");
    // A hint that speaks of no dial is the same on both.
    item->setToolTip(QStringLiteral("Brimwell: click to set up plan usage"));
    ASSERT_TRUE(test::waitFor([&] { return tipOf(service).title.startsWith("Brimwell:"); }));
    EXPECT_EQ(tipOf(watcher->items().at(0)).title, tipOf(service).title);

    // A click's place on screen anchors the popup; (0, 0), a place relative to the icon (as
    // waybar passes it) and a place on no screen do not.
    callItem(service, itemPath, itemInterface, "Activate", {600, 400});
    for (const auto& [x, y] : {std::pair{0, 0}, {5, 7}, {-3000, 5000}})
        callItem(service, itemPath, itemInterface, "Activate", {x, y});
    ASSERT_EQ(anchors.size(), 4u);
    EXPECT_EQ(anchors[0], QRect(600, 400, 1, 1));
    for (size_t i = 1; i < anchors.size(); ++i) EXPECT_TRUE(anchors[i].isEmpty()) << i;
    anchors.clear();

    const QString menu = QStringLiteral("com.canonical.dbusmenu");
    const MenuEntries entries = menuOf(service);
    const QMap<QString, int>& ids = entries.ids;
    EXPECT_EQ(ids.keys(), (QStringList{"Quit Brimwell", "Refresh", "Show usage"}));
    EXPECT_EQ(entries.separators, 1);

    struct Case {
        const char* label;
        std::function<bool()> reached;
    };
    const Case cases[] = {
        // Where the last click on the icons was, as a click would.
        {"Show usage", [&] { return anchors.size() == 1 && anchors[0] == QRect(600, 400, 1, 1); }},
        {"Refresh", [&] { return refreshes == 1; }},
        {"Quit Brimwell", [&] { return quits == 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QDBusMessage reply = callItem(service, "/MenuBar", menu, "Event",
                                            {ids.value(c.label), QStringLiteral("clicked"),
                                             QVariant::fromValue(QDBusVariant(0)), 0u});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage);
        EXPECT_TRUE(test::waitFor(c.reached));
    }
    EXPECT_EQ(callItem(service, "/MenuBar", menu, "Event",
                       {99, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u})
                  .type(),
              QDBusMessage::ErrorMessage);
}

TEST_F(Notifier, NamesAndTheMenuAreInTheUsersLanguage) {
    // The menu is made with the item: in the pseudo-language, every text marked ⟦ ⟧.
    item.reset();
    const test::PseudoLocale pseudo;
    item = std::make_unique<TrayStatusItem>(tray::StatusItemEnvironment{},
                                            TrayStatusItem::Transport::notifier);
    // The dials' names as the controller gives them, translated.
    item->setDialNames({desktop::translated("5 hours"), desktop::translated("Week")});
    item->setPicture(test::patternStrip({Qt::red, Qt::blue}), 2);
    ASSERT_TRUE(test::waitFor([&] { return watcher->items().size() == 2; }));
    const QStringList dials = watcher->items();
    EXPECT_EQ(property(dials[0], "Title").toString(), "⟦Brimwell: ⟦5 hours⟧⟧");
    EXPECT_EQ(property(dials[1], "Title").toString(), "⟦Brimwell: ⟦Week⟧⟧");
    EXPECT_EQ(menuOf(dials[0]).ids.keys(),
              (QStringList{"⟦Quit Brimwell⟧", "⟦Refresh⟧", "⟦Show usage⟧"}));

    // Today's count in place of the dials.
    item->setPicture(QImage(), 0);
    item->setTitle(QStringLiteral(" 1.2M"));
    ASSERT_TRUE(test::waitFor(
        [&] { return property(dials[0], "Title").toString() == "⟦Brimwell: today⟧"; }));
}

TEST_F(Notifier, FewerDialsTakeTheExtraItemsAway) {
    showTwoDials();
    const QString first = watcher->items().at(0);
    item->setPicture(test::patternStrip({Qt::red}), 1);
    ASSERT_TRUE(test::waitFor([&] { return watcher->items().size() == 1; }));
    EXPECT_EQ(watcher->items().at(0), first);
    EXPECT_EQ(item->sample().picture, 1);

    // Nothing to show at all: the first item stays, passive, keeping its place.
    item->setPicture(QImage(), 0);
    ASSERT_TRUE(test::waitFor([&] { return property(first, "Status").toString() == "Passive"; }));
    EXPECT_EQ(watcher->items(), QStringList{first});
    EXPECT_TRUE(item->visible()) << "nothing to show yet: free to draw";

    // The title is one icon.
    item->setTitle(QStringLiteral(" 1.2M"));
    ASSERT_TRUE(test::waitFor([&] { return property(first, "Status").toString() == "Active"; }));
    EXPECT_EQ(watcher->items().size(), 1);
    EXPECT_EQ(item->sample().picture, 0);
}

TEST_F(Notifier, ItemsRegisterAgainInOrderWhenTheWatcherRestarts) {
    showTwoDials();
    const QStringList before = watcher->items();
    watcher.reset();
    ASSERT_TRUE(test::waitFor([&] { return !item->visible(); }));
    watcher = std::make_unique<test::FakeWatcher>();
    ASSERT_TRUE(test::waitFor([&] { return watcher->items().size() == 2; }));
    EXPECT_EQ(watcher->items(), before);
    EXPECT_TRUE(test::waitFor([&] { return item->visible(); }));
}

TEST_F(Notifier, HostsThatPutNewIconsFirstGetTheLastDialFirst) {
    // XFCE's status tray puts an item it has not seen before first, so the week dial arrives
    // first and the 5-hour dial ends up left of it.
    item.reset();
    qputenv("XDG_CURRENT_DESKTOP", "XFCE");
    item = std::make_unique<TrayStatusItem>(tray::StatusItemEnvironment{},
                                            TrayStatusItem::Transport::notifier);
    qunsetenv("XDG_CURRENT_DESKTOP");
    showTwoDials();
    const auto titles = [this] {
        QStringList out;
        for (const QString& service : watcher->arrivals)
            out.append(property(service, "Title").toString());
        return out;
    };
    EXPECT_EQ(titles(), (QStringList{"Brimwell: Week", "Brimwell: 5 hours"}));
    ASSERT_TRUE(test::waitFor([&] { return item->visible(); }));

    // One dial, then two again: both leave and arrive again, the last first.
    item->setDialNames({QStringLiteral("5 hours")});
    item->setPicture(test::patternStrip({Qt::red}), 1);
    ASSERT_TRUE(test::waitFor([&] { return watcher->items().size() == 1; }));
    watcher->arrivals.clear();
    showTwoDials();
    ASSERT_TRUE(test::waitFor([&] { return watcher->arrivals.size() == 2; }));
    EXPECT_EQ(titles(), (QStringList{"Brimwell: Week", "Brimwell: 5 hours"}));
    EXPECT_EQ(watcher->items().size(), 2);
    EXPECT_TRUE(test::waitFor([&] { return item->visible(); }));
}

TEST_F(Notifier, OnGnomeTheMenuOpeningIsTheClick) {
    // GNOME's AppIndicator opens an item's menu on a left click (Activate needs a double
    // click): there the menu's opening steps the item out of the bar for a moment, which closes
    // the host's menu, and opens the popup. Elsewhere it means nothing.
    const QString menu = QStringLiteral("com.canonical.dbusmenu");
    const auto open = [&](const QString& service) {
        return callItem(service, "/MenuBar", menu, "Event",
                        {0, QStringLiteral("opened"), QVariant::fromValue(QDBusVariant(0)), 0u});
    };
    showTwoDials();
    EXPECT_EQ(open(watcher->items().at(1)).type(), QDBusMessage::ReplyMessage);
    EXPECT_FALSE(test::waitFor([&] { return !anchors.empty(); }, 400));

    item.reset();
    watcher.reset();
    watcher = std::make_unique<test::FakeWatcher>();
    qputenv("XDG_CURRENT_DESKTOP", "GNOME");
    item = std::make_unique<TrayStatusItem>(tray::StatusItemEnvironment{},
                                            TrayStatusItem::Transport::notifier);
    qunsetenv("XDG_CURRENT_DESKTOP");
    item->clicked = [this](const QRect& anchor) { anchors.push_back(anchor); };
    showTwoDials();
    ASSERT_TRUE(test::waitFor([&] { return item->visible(); }));
    const QString second = watcher->items().at(1);
    open(second);
    ASSERT_TRUE(test::waitFor([&] { return property(second, "Status").toString() == "Passive"; }));
    EXPECT_TRUE(anchors.empty()) << "the popup opens once the host's menu is closed";
    ASSERT_TRUE(test::waitFor([&] { return anchors.size() == 1; }));
    EXPECT_EQ(property(second, "Status").toString(), "Active");
    EXPECT_EQ(property(watcher->items().at(0), "Status").toString(), "Active");
    EXPECT_EQ(watcher->items().size(), 2) << "the item keeps its place";
    // The host sends Activate for the second click of a double click; the first one already
    // opened the popup.
    callItem(second, itemPath, itemInterface, "Activate", {0, 0});
    EXPECT_FALSE(test::waitFor([&] { return anchors.size() > 1; }, 300));
    // Later, Activate first (some versions of the host send it for a first click too) and
    // the menu's opening right after: still one click, and the menu is closed all the same.
    test::waitFor([] { return false; }, 900);
    callItem(second, itemPath, itemInterface, "Activate", {0, 0});
    open(second);
    ASSERT_TRUE(test::waitFor([&] { return property(second, "Status").toString() == "Passive"; }));
    ASSERT_TRUE(test::waitFor([&] { return property(second, "Status").toString() == "Active"; }));
    EXPECT_FALSE(test::waitFor([&] { return anchors.size() > 2; }, 300));
    EXPECT_EQ(anchors.size(), 2u);
}

TEST_F(Notifier, TheFactoryPicksTheBackendForTheDesktop) {
    item.reset();
    auto tray = tray::createStatusItem({}, 0);
    auto* switching = dynamic_cast<tray::SwitchingStatusItem*>(tray.get());
    ASSERT_NE(switching, nullptr);
    EXPECT_TRUE(test::waitFor([&] { return switching->place() == Place::notifier; }));
    tray.reset();

    qputenv("BRIMWELL_STATUS", "window");
    EXPECT_NE(dynamic_cast<tray::WindowStatusItem*>(tray::createStatusItem({}, 0).get()), nullptr);
    qunsetenv("BRIMWELL_STATUS");

    // No watcher and (offscreen) no tray: the window.
    watcher.reset();
    tray = tray::createStatusItem({}, 0);
    switching = dynamic_cast<tray::SwitchingStatusItem*>(tray.get());
    ASSERT_NE(switching, nullptr);
    ASSERT_TRUE(test::waitFor([&] { return switching->place() != Place::none; }));
    EXPECT_EQ(switching->place(), Place::window);
}
