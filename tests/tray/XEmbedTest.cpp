// The tray item as XEmbed icons in a real tray (trayer on Xvfb: the tray_tests_xembed test runs
// these under its wrapper script).
#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QSystemTrayIcon>

#include "PatternStrip.h"
#include "support/WaitFor.h"
#include "tray/TrayStatusItem.h"

using namespace brimwell;
using tray::TrayStatusItem;

namespace {

// Where `color` stands on screen: the centre of its pixels, or nothing.
std::optional<QPoint> find(const QImage& screen, const QColor& color) {
    // The sums use long long, since adding x or y over a full screen of matches can exceed int.
    long long sumX = 0, sumY = 0, n = 0;
    for (int y = 0; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x)
            if (screen.pixelColor(x, y) == color) {
                sumX += x;
                sumY += y;
                ++n;
            }
    // With fewer than 20 matching pixels the colour counts as absent, so a few stray pixels of
    // that colour are not taken for an icon.
    if (n < 20) return std::nullopt;
    // The centroid, as the mean of all matching coordinates.
    return QPoint(static_cast<int>(sumX / n), static_cast<int>(sumY / n));
}

QImage screenShot() {
    // grabWindow(0) takes the whole screen; converting to RGB32 makes every pixel opaque, so exact
    // colour comparison works.
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(
        QImage::Format_RGB32);
}

class XEmbed : public ::testing::Test {
protected:
    void SetUp() override {
        // Only the X platform has XEmbed trays, so the test is skipped elsewhere.
        if (QGuiApplication::platformName() != "xcb")
            GTEST_SKIP() << "needs an X server with a tray: run by the tray_tests_xembed test";
        if (QStandardPaths::findExecutable("xdotool").isEmpty())
            GTEST_SKIP() << "needs xdotool (scripts/install-deps.sh installs it)";
        // The item is created only after a tray is available, so its icons can dock at once.
        ASSERT_TRUE(test::waitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000))
            << "no XEmbed tray came up";
        item = std::make_unique<TrayStatusItem>(tray::StatusItemEnvironment{},
                                                TrayStatusItem::Transport::xembed);
        item->clicked = [this](const QRect& anchor) { anchors.push_back(anchor); };
    }

    // Clicks at `at` and waits for the item to report it.
    QRect clickAt(QPoint at) {
        const size_t before = anchors.size();
        // QProcess::execute blocks until xdotool has moved the pointer and pressed button 1, the
        // left button.
        QProcess::execute("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y()),
                                      "click", "1"});
        EXPECT_TRUE(test::waitFor([&] { return anchors.size() > before; }));
        // An empty rect when no click arrived; the failed expectation above is already recorded.
        return anchors.size() > before ? anchors.back() : QRect();
    }

    // Waits until every colour is on screen; their places then.
    std::vector<QPoint> placesOf(const std::vector<QColor>& colors) {
        std::vector<QPoint> places;
        // Each try takes a fresh screenshot and clears places, so a partial match leaves nothing
        // behind; if the wait times out, the caller's check on the size catches a short result.
        test::waitFor([&] {
            if (!item->visible()) return false;
            const QImage screen = screenShot();
            places.clear();
            for (const QColor& color : colors) {
                const auto place = find(screen, color);
                if (!place) return false;
                places.push_back(*place);
            }
            return true;
        });
        return places;
    }

    std::unique_ptr<TrayStatusItem> item;
    std::vector<QRect> anchors;
};

}  // namespace

TEST_F(XEmbed, DialsDockLeftToRightAndAClickGivesTheIconsPlace) {
    item->setPlaceholder(2);
    item->setPicture(test::patternStrip({Qt::red, Qt::blue}), 2);
    const auto places = placesOf({Qt::red, Qt::blue});
    ASSERT_EQ(places.size(), 2u);
    // The first dial, red, must dock left of the second.
    EXPECT_LT(places[0].x(), places[1].x());

    const QRect left = clickAt(places[0]);
    const QRect right = clickAt(places[1]);
    EXPECT_TRUE(left.contains(places[0]));
    EXPECT_TRUE(right.contains(places[1]));
    // Each dial is its own icon, so the two anchors must not overlap.
    EXPECT_FALSE(left.intersects(right));

    const auto sample = item->sample();
    EXPECT_EQ(sample.picture, 2);
    EXPECT_EQ(sample.placeholder, 38);  // 38.2 points, in whole points
    // The button figure is the sum of the two icons' widths.
    EXPECT_EQ(sample.button, left.width() + right.width());
}

TEST_F(XEmbed, TheRowFollowsTheNumberOfDials) {
    item->setPicture(test::patternStrip({Qt::red, Qt::green, Qt::blue}), 3);
    auto places = placesOf({Qt::red, Qt::green, Qt::blue});
    ASSERT_EQ(places.size(), 3u);
    EXPECT_LT(places[0].x(), places[1].x());
    EXPECT_LT(places[1].x(), places[2].x());

    item->setPicture(test::patternStrip({Qt::blue}), 1);
    // Going down to one dial must remove the other icons: the wait ends only once red and green
    // are gone from the screen.
    EXPECT_TRUE(test::waitFor([&] {
        const QImage screen = screenShot();
        return find(screen, Qt::blue) && !find(screen, Qt::red) && !find(screen, Qt::green);
    }));
    // The sample may change later than the screen, so it is waited for too.
    EXPECT_TRUE(test::waitFor([&] { return item->sample().picture == 1; }));

    // And back to two: still in order.
    item->setPicture(test::patternStrip({Qt::red, Qt::green}), 2);
    places = placesOf({Qt::red, Qt::green});
    ASSERT_EQ(places.size(), 2u);
    EXPECT_LT(places[0].x(), places[1].x());
}
