/*
 * Drives WindowStatusItem, a status item shown as an ordinary window, through a fixture. The
 * fixture's look and locked fields feed the item's environment, it counts changed callbacks, and
 * it records each clicked anchor. Tests set a picture or a title, grab the window to read its
 * pixels, check the figures from sample(), change the window's state and send it mouse events
 * built in the test.
 */
#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

#include "PatternStrip.h"
#include "support/WaitFor.h"
#include "tray/WindowStatusItem.h"

using namespace brimwell;
using tray::WindowStatusItem;

namespace {

struct Window : ::testing::Test {
    void SetUp() override {
        tray::StatusItemEnvironment environment;
        // Both lambdas capture the fixture, so a test can change look or locked after SetUp and
        // the item sees the new value the next time it asks.
        environment.appearance = [this] { return look; };
        environment.screenLocked = [this] { return locked; };
        item = std::make_unique<WindowStatusItem>(environment);
        item->changed = [this] { ++changes; };
        item->clicked = [this](const QRect& anchor) { anchors.push_back(anchor); };
        // Every test starts from an item already reported visible.
        ASSERT_TRUE(test::waitFor([&] { return item->visible(); }));
    }

    QImage shot() { return item->window().grab().toImage(); }

    void click(Qt::MouseButton button) {
        QWidget& window = item->window();
        // The middle of the window in its own coordinates; the global position is derived from it
        // with mapToGlobal.
        const QPointF local(window.width() / 2.0, window.height() / 2.0);
        QMouseEvent press(QEvent::MouseButtonPress, local, window.mapToGlobal(local), button,
                          button, Qt::NoModifier);
        // After the release no button is held, so the buttons state is Qt::NoButton.
        QMouseEvent release(QEvent::MouseButtonRelease, local, window.mapToGlobal(local), button,
                            Qt::NoButton, Qt::NoModifier);
        // sendEvent delivers the events at once, so any clicked anchor is already recorded when
        // click returns.
        QCoreApplication::sendEvent(&window, &press);
        QCoreApplication::sendEvent(&window, &release);
    }

    drawing::Appearance look = drawing::Appearance::light;
    bool locked = false;
    std::unique_ptr<WindowStatusItem> item;
    int changes = 0;
    std::vector<QRect> anchors;
};

}  // namespace

TEST_F(Window, PaintsTheStripAtItsWidthInPointsOnItsAppearance) {
    struct Case {
        drawing::Appearance look;
        bool darkBackground;
    };
    for (const Case& c :
         {Case{drawing::Appearance::light, false}, Case{drawing::Appearance::dark, true}}) {
        SCOPED_TRACE(c.darkBackground);
        // The item reads the appearance through the environment lambda, so changing look here
        // affects the picture drawn next.
        look = c.look;
        // Drawn at 2 pixels per point: the window still takes 38.2 points for two dials.
        const QImage strip = test::patternStrip({Qt::red, Qt::blue}, 2);
        item->setPlaceholder(2);
        item->setPicture(strip, 2);
        const QImage image = shot();
        const int width = item->window().width();
        // 38.2 points rounds up to 39; the test allows up to 12 more points of padding.
        EXPECT_GE(width, 39);
        EXPECT_LE(width, 39 + 12);
        // Find the strip's two colours and where they stand.
        int redX = -1, blueX = -1;
        const int middle = image.height() / 2;
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, middle);
            if (pixel == QColor(Qt::red) && redX < 0) redX = x;
            if (pixel == QColor(Qt::blue) && blueX < 0) blueX = x;
        }
        ASSERT_GE(redX, 0);
        ASSERT_GE(blueX, 0);
        // The two colours start 19.6 points apart, scaled by the grab's pixel ratio, with 1.5
        // pixels of slack.
        EXPECT_NEAR(blueX - redX, 19.6 * image.devicePixelRatio(), 1.5);
        // Pixel (0,0) is taken as background: it should be dark only for the dark appearance.
        EXPECT_EQ(image.pixelColor(0, 0).lightnessF() < 0.5, c.darkBackground);

        const auto sample = item->sample();
        EXPECT_EQ(sample.picture, 2);
        EXPECT_EQ(sample.placeholder, 38);  // 77 pixels at 2 per point, whole points
        // The button figure is the window's whole width.
        EXPECT_EQ(sample.button, width);
    }
}

TEST_F(Window, TheSampleCountsTheDialsInTheStripItHolds) {
    // A strip drawn for one dial where two were asked for shows one.
    item->setPlaceholder(2);
    item->setPicture(test::patternStrip({Qt::red}, 2), 2);
    // picture reports the dials actually found in the strip, not the count passed with it.
    EXPECT_EQ(item->sample().picture, 1);
}

TEST_F(Window, TheTitleShowsAloneAndWidensWithItsText) {
    item->setTitle(QStringLiteral(" 1.2M"));
    const int shortWidth = item->window().width();
    item->setTitle(QStringLiteral(" 123.4M"));
    EXPECT_GT(item->window().width(), shortWidth);
    const auto sample = item->sample();
    // With a title shown, picture and placeholder are both 0.
    EXPECT_EQ(sample.picture, 0);
    EXPECT_EQ(sample.placeholder, 0);
    EXPECT_EQ(sample.button, item->window().width());
    // Dark ink on a light window.
    const QImage image = shot();
    bool ink = false;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            ink = ink || image.pixelColor(x, y).lightnessF() < 0.3;
    EXPECT_TRUE(ink);
}

TEST_F(Window, VisibleFollowsTheWindowAndTheLock) {
    changes = 0;
    // hide() acts at once, so visibility and the change callback are checked without waiting, and
    // the button then measures 0.
    item->window().hide();
    EXPECT_FALSE(item->visible());
    EXPECT_GT(changes, 0);
    EXPECT_EQ(item->sample().button, 0);

    changes = 0;
    item->window().show();
    EXPECT_TRUE(test::waitFor([&] { return item->visible(); }));
    EXPECT_GT(changes, 0);

    // Minimizing goes through the window manager, so the state is polled rather than read at once.
    item->window().showMinimized();
    EXPECT_TRUE(test::waitFor([&] { return !item->visible(); }));
    item->window().showNormal();
    EXPECT_TRUE(test::waitFor([&] { return item->visible(); }));

    // A locked screen hides the item although the window is unchanged; visible() reads the lock
    // through the environment.
    locked = true;
    EXPECT_FALSE(item->visible());
}

TEST_F(Window, StandsTopRightAndAClickGivesItsGeometry) {
    item->setPicture(test::patternStrip({Qt::red}), 1);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect place = item->window().geometry();
    // The right edge must lie within 10 pixels of the screen's usable right edge without touching
    // it, and the top within 10 pixels of the usable top.
    EXPECT_LE(screen.right() - place.right(), 10);
    EXPECT_GT(screen.right() - place.right(), 0);
    EXPECT_LE(place.top() - screen.top(), 10);

    click(Qt::LeftButton);
    ASSERT_EQ(anchors.size(), 1u);
    // A left click reports the window's own geometry as the anchor.
    EXPECT_EQ(anchors[0], place);
    click(Qt::RightButton);
    // A right click adds no anchor.
    EXPECT_EQ(anchors.size(), 1u);
}
