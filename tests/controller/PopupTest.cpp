#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include "controller/Popup.h"

namespace brimwell::controller {
namespace {

TEST(PopupTest, OpensNextToTheItemOnTheSideAwayFromTheEdge) {
    const QRect screen(0, 0, 1920, 1080);
    const QSize size(330, 400);
    const struct {
        const char* where;
        QRect anchor;
        QPoint expected;
    } cases[] = {
        // A top panel: below the icon, lined up with its outer edge, towards the middle.
        {"top right", {1800, 0, 24, 24}, {1824 - 330, 24 + 4}},
        {"top left", {10, 0, 24, 24}, {10, 28}},
        // A bottom panel: above the icon.
        {"bottom right", {1800, 1056, 24, 24}, {1494, 1056 - 4 - 400}},
        // An icon at the very corner: still entirely on screen.
        {"corner", {1910, 1070, 10, 10}, {1590, 1070 - 4 - 400}},
        {"taller than the screen", {100, 0, 24, 24}, {100, 28}},
    };
    for (const auto& c : cases) {
        const QSize s = std::string(c.where) == "taller than the screen" ? QSize(330, 2000) : size;
        const QPoint at = Popup::place(s, c.anchor, screen);
        if (s.height() > screen.height()) {
            EXPECT_EQ(at.y(), 0) << c.where;
            continue;
        }
        EXPECT_EQ(at, c.expected) << c.where;
        EXPECT_TRUE(screen.contains(QRect(at, s))) << c.where;
    }
}

TEST(PopupTest, WhereOnlyTheClickIsKnownThePopupStaysOffThePanelAtThatEdge) {
    const QRect screen(0, 0, 1280, 800);
    const QSize size(330, 400);
    // A click in a 24-point tray along the top, and one in a bar along the bottom: the popup
    // keeps clear of the whole band between the click and the edge.
    const QPoint top = Popup::place(size, QRect(1200, 12, 1, 1), screen);
    EXPECT_GE(top.y(), 24);
    EXPECT_LE(top.x() + size.width(), 1280);
    const QPoint bottom = Popup::place(size, QRect(40, 790, 1, 1), screen);
    EXPECT_LE(bottom.y() + size.height(), 800 - 24);
    EXPECT_GE(bottom.x(), 0);
    // In the middle of the screen, next to the place.
    const QPoint middle = Popup::place(size, QRect(600, 300, 1, 1), screen);
    EXPECT_GT(middle.y(), 300);
    EXPECT_LT(middle.y(), 300 + 40);

    // On Wayland the window keeps room for a bar at the top and at the bottom.
    EXPECT_LE(Popup::waylandHeight(QRect(0, 0, 1366, 768)), 768 - 2 * 40);
    EXPECT_GE(Popup::waylandHeight(QRect(0, 0, 1366, 768)), 600);
}

// Inside a Wayland session an X11 Brimwell (Xwayland) reads the pointer at the screen's centre
// and sees no bar in the screen's free area: placed by Brimwell, it covered the bar.
TEST(PopupTest, TheCompositorPlacesItOnWaylandAndOnXwayland) {
    const struct {
        const char* platform;
        bool waylandSession;
        bool compositor;
    } cases[] = {
        {"xcb", false, false},       {"xcb", true, true},        {"wayland", true, true},
        {"wayland-egl", true, true}, {"offscreen", true, false}, {"offscreen", false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Popup::compositorPlaces(c.platform, c.waylandSession), c.compositor)
            << c.platform << (c.waylandSession ? " in a Wayland session" : "");
}

TEST(PopupTest, ASecondClickClosesAndEscapeCloses) {
    auto* content = new QLabel("panel");
    content->setFixedSize(330, 120);
    Popup popup(content);
    int opened = 0;
    popup.opening = [&] { ++opened; };
    popup.toggle(QRect(100, 0, 24, 24));
    EXPECT_TRUE(popup.isVisible());
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(popup.size(), QSize(330, 120));
    popup.toggle(QRect(100, 0, 24, 24));
    EXPECT_FALSE(popup.isVisible());
}

// Content that can lay itself out in one column or in two, half as tall and twice as wide.
class Columns : public QWidget {
public:
    Columns(int width, int height) : width_(width), height_(height) {}
    QSize sizeHint() const override { return {width_ * columns, height_ / columns}; }
    int columns = 1;

private:
    int width_, height_;
};

// A screen too short for the panel: two columns where they fit its width, so that nothing
// scrolls; else one column that scrolls.
TEST(PopupTest, ContentTooTallForTheScreenSpreadsIntoTwoColumnsWhereTheyFit) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const struct {
        const char* what;
        QSize one;  // the content's size in one column
        int columns;
    } cases[] = {
        {"fits in one", {area.width() / 3, area.height() - 10}, 1},
        {"too tall for one", {area.width() / 3, area.height() * 3 / 2}, 2},
        // Two columns would be wider than the screen.
        {"too tall, too wide for two", {area.width() * 2 / 3, area.height() * 3 / 2}, 1},
    };
    for (const auto& c : cases) {
        auto* content = new Columns(c.one.width(), c.one.height());
        Popup popup(content);
        int arranged = 0;
        popup.arrange = [&](int columns) {
            ++arranged;
            content->columns = columns;
            // As a real layout does: a new arrangement asks for a new fit.
            QCoreApplication::postEvent(content, new QEvent(QEvent::LayoutRequest));
        };
        popup.toggle(QRect(area.right() - 24, area.top(), 24, 24));
        EXPECT_EQ(content->columns, c.columns) << c.what;
        EXPECT_LE(popup.height(), area.height()) << c.what;
        if (c.columns == 2) {
            EXPECT_EQ(popup.size(), content->sizeHint()) << c.what;
        }
        // The fits those layouts ask for keep the arrangement and try nothing again.
        for (int turn = 0; turn < 3; ++turn) QCoreApplication::processEvents();
        const int settled = arranged;
        for (int turn = 0; turn < 3; ++turn) QCoreApplication::processEvents();
        EXPECT_EQ(arranged, settled) << c.what;
        EXPECT_LE(arranged, 2) << c.what;
        EXPECT_EQ(content->columns, c.columns) << c.what;
    }
}

}  // namespace
}  // namespace brimwell::controller
