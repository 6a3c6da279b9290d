// The tray item as StatusNotifierItems, against a watcher and host of the test's own on a
// private session bus (the tray_tests_dbus test runs these under dbus-run-session).
#include <gtest/gtest.h>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>

#include "FakeWatcher.h"
#include "PatternStrip.h"
#include "support/WaitFor.h"
#include "tray/DBusMenuExporter.h"
#include "tray/NotifierItem.h"
#include "tray/StatusItemFactory.h"
#include "tray/TrayStatusItem.h"
#include "tray/WindowStatusItem.h"

using namespace brimwell;
using tray::DBusMenuExporter;
using tray::NotifierItem;
using tray::TrayStatusItem;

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
    const QString id0 = property(services[0], "Id").toString();
    const QString id1 = property(services[1], "Id").toString();
    const QString title0 = property(services[0], "Title").toString();
    const QString title1 = property(services[1], "Title").toString();
    EXPECT_LT(id0, id1);
    EXPECT_LT(title0, title1);
    EXPECT_TRUE(title0.startsWith("Brimwell"));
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
    const QString service = watcher->items().at(1);
    item->setToolTip(QStringLiteral("Today 1.2M tokens\n5-hour window 40 %"));
    ASSERT_TRUE(test::waitFor([&] {
        return qdbus_cast<NotifierItem::ToolTip>(property(service, "ToolTip")).title ==
               "Today 1.2M tokens";
    }));
    EXPECT_EQ(qdbus_cast<NotifierItem::ToolTip>(property(service, "ToolTip")).text,
              "5-hour window 40 %");

    callItem(service, itemPath, itemInterface, "Activate", {5, 7});
    callItem(service, itemPath, itemInterface, "Activate", {0, 0});
    ASSERT_EQ(anchors.size(), 2u);
    EXPECT_EQ(anchors[0], QRect(5, 7, 1, 1));
    EXPECT_TRUE(anchors[1].isEmpty());
    anchors.clear();

    const QString menu = QStringLiteral("com.canonical.dbusmenu");
    const QDBusMessage layoutReply =
        callItem(service, "/MenuBar", menu, "GetLayout", {0, -1, QStringList()});
    ASSERT_EQ(layoutReply.arguments().size(), 2);
    const auto root = qdbus_cast<DBusMenuExporter::Layout>(layoutReply.arguments().at(1));
    QMap<QString, int> ids;
    int separators = 0;
    for (const QDBusVariant& child : root.children) {
        const auto entry = qdbus_cast<DBusMenuExporter::Layout>(child.variant());
        if (entry.properties.value("type").toString() == "separator")
            ++separators;
        else
            ids.insert(entry.properties.value("label").toString(), entry.id);
    }
    EXPECT_EQ(ids.keys(), (QStringList{"Quit Brimwell", "Refresh", "Show usage"}));
    EXPECT_EQ(separators, 1);

    struct Case {
        const char* label;
        std::function<bool()> reached;
    };
    const Case cases[] = {
        {"Show usage", [&] { return anchors.size() == 1 && anchors[0].isEmpty(); }},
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

TEST_F(Notifier, TheFactoryPicksTheBackendForTheDesktop) {
    item.reset();
    auto tray = tray::createStatusItem({}, 0);
    ASSERT_NE(dynamic_cast<TrayStatusItem*>(tray.get()), nullptr);
    EXPECT_EQ(static_cast<TrayStatusItem*>(tray.get())->transport(),
              TrayStatusItem::Transport::notifier);
    tray.reset();

    qputenv("BRIMWELL_STATUS", "window");
    EXPECT_NE(dynamic_cast<tray::WindowStatusItem*>(tray::createStatusItem({}, 0).get()),
              nullptr);
    qunsetenv("BRIMWELL_STATUS");

    // No watcher and (offscreen) no tray: the window.
    watcher.reset();
    EXPECT_NE(dynamic_cast<tray::WindowStatusItem*>(tray::createStatusItem({}, 0).get()),
              nullptr);
}
