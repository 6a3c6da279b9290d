/*
 * Checks DialStrip's layout and rendering. The strip is 18.6 points wide for one slot and never
 * fewer, and each further slot adds 19.6. slotRect and slotsIn must agree with the widths actually
 * rendered at several scales. An empty strip renders only transparency, dials beyond the arrivals
 * list draw plain, neighbouring dials wave out of step, and scales that cannot be rendered give a
 * null image. The local helpers read pixels by point, with y up.
 */
#include <gtest/gtest.h>

#include "DialPicture.h"
#include "drawing/Bubble.h"
#include "drawing/Colors.h"
#include "drawing/DialStrip.h"

using namespace brimwell::drawing;
using brimwell::test::maxDifference;

namespace {

// The pixel under a point of a strip rendered at `scale` (y up).
QColor at(const QImage& image, double scale, double x, double y) {
    // The row is height − y·scale, truncated and not clamped, so callers must pass points that lie
    // inside the image.
    return QColor::fromRgba(qUnpremultiply(
        image.pixel(static_cast<int>(x * scale), static_cast<int>(image.height() - y * scale))));
}

// Slot i's flask centre: x = 19.6 i + 8, y = 8; its bottom at 1.6.
double slotX(int i) {
    // 19.6 is the slot pitch, the same step as 38.2 − 18.6 in the size table below.
    return 19.6 * i + 8;
}

}  // namespace

TEST(DialStrip, SizeGrowsBySlotsAndNeverBelowOne) {
    const struct {
        long long count;
        // Counts of one or less all give one slot (−3 and 0 both give 18.6); each slot after that
        // adds 19.6.
        double width;
    } cases[] = {{-3, 18.6}, {0, 18.6}, {1, 18.6}, {2, 38.2}, {3, 57.8}};
    for (const auto& c : cases) {
        QSizeF size = dialsSize(c.count);
        EXPECT_NEAR(size.width(), c.width, 1e-9) << c.count;
        EXPECT_EQ(size.height(), 18);
    }
}

TEST(DialStrip, SlotsHoldTheirDialsAndAreCountedBackFromRenderedWidths) {
    for (int count = 1; count <= 4; ++count) {
        DialStrip strip;
        strip.pairs.assign(static_cast<size_t>(count), {50.0, 0.5});
        const QRectF last = DialStrip::slotRect(count - 1);
        EXPECT_NEAR(last.right(), strip.size().width(), 1e-9) << count;
        EXPECT_EQ(last.height(), strip.size().height());
        // The flask of each dial lies inside its slot.
        EXPECT_TRUE(DialStrip::slotRect(count - 1).contains(slotX(count - 1), 8));
        for (double scale : {1.0, 1.25, 2.0, 3.0}) {
            const QImage image = strip.render(scale, Appearance::light, false);
            // The image width is a whole number of pixels, so the width in points read back can
            // differ slightly from size().width(). slotsIn must still count the same number of
            // slots at every scale.
            EXPECT_EQ(DialStrip::slotsIn(image.width() / scale), count) << count << " " << scale;
        }
    }
    // Anything short of a whole slot is not one.
    for (const auto& [points, count] :
         std::vector<std::pair<double, int>>{{0, 0}, {-3, 0}, {18.5, 0}, {38.1, 1}, {96.99, 4}})
        EXPECT_EQ(DialStrip::slotsIn(points), count) << points;
}

TEST(DialStrip, AnEmptyStripHasOneSlotAndDrawsNothing) {
    DialStrip strip;
    EXPECT_NEAR(strip.size().width(), 18.6, 1e-9);
    QImage image = strip.render(2, Appearance::light, false);
    // 18.6 points at scale 2 is 37.2 pixels, yet the image is 38 wide, while the height is exactly
    // 18 × 2 = 36. The pixel ratio of 2 lets the image report its size in points.
    EXPECT_EQ(image.size(), QSize(38, 36));
    EXPECT_EQ(image.devicePixelRatio(), 2);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ASSERT_EQ(qAlpha(image.pixel(x, y)), 0);
}

TEST(DialStrip, ShortSequencesLeaveLaterDialsPlain) {
    DialStrip strip;
    strip.pairs = {{60.0, 0.5}, {60.0, 0.5}};
    // Only dial 0 has an arrival. At 0.1 it is still inside the first 0.18 of ArrivalCurves, so no
    // liquid has risen in it; dial 1 has no entry and draws as a plain dial.
    strip.arrivals = {0.1};  // only the first dial arrives: nothing has risen in it yet
    strip.tints = {};
    QImage image = strip.render(8, Appearance::light, false);
    // 38.2 × 8 = 305.6 pixels wide, which becomes 306; 18 × 8 = 144 high.
    EXPECT_EQ(image.size(), QSize(306, 144));  // 38.2 × 18 points
    // This samples 2 points left of each flask's centre and 2.8 points up, just above the flask
    // bottom at 1.6. Dial 0 is nearly transparent there, while dial 1 shows opaque liquid with the
    // hue of levelColor(60).
    EXPECT_LT(at(image, 8, slotX(0) - 2, 2.8).alpha(), 5);
    QColor second = at(image, 8, slotX(1) - 2, 2.8);
    EXPECT_GT(second.alpha(), 240);
    EXPECT_NEAR(second.hueF(), Colors::levelColor(60).toHsb().hue, 0.02);
}

TEST(DialStrip, NeighboursWaveOutOfStep) {
    DialStrip strip;
    strip.pairs = {{50.0, std::nullopt}, {50.0, std::nullopt}};
    strip.phase = 0.7;
    QImage image = strip.render(8, Appearance::dark, true);

    // The second slot looks like one dial drawn alone at phase + 2.1.
    DialStrip alone;
    alone.pairs = {{50.0, std::nullopt}};
    QImage expected(image.size(), QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::transparent);
    {
        QPainter painter(&expected);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setTransform(QTransform(8, 0, 0, -8, 0, expected.height()));
        DrawContext context{painter, Appearance::dark, true};
        // Each bubble's rectangle is 14 points square and sits 1 point inside its slot, so slot
        // 1's is at x = 19.6 + 1 = 20.6. It is drawn at phase 0.7 + 2.1 so that the strip's own
        // per-slot offset must match exactly.
        drawBubble(context, QRectF(20.6, 1, 14, 14), 50, 0.7 + 2.1, std::nullopt, std::nullopt);
        drawBubble(context, QRectF(1, 1, 14, 14), 50, 0.7, std::nullopt, std::nullopt);
    }
    // render's output is converted to the same premultiplied format first, so that a difference of
    // 0 compares like with like.
    EXPECT_EQ(maxDifference(image.convertToFormat(QImage::Format_ARGB32_Premultiplied), expected),
              0);
}

TEST(DialStrip, RefusesScalesItCannotRender) {
    DialStrip strip;
    strip.pairs = {{50.0, 0.5}};
    // Zero, a negative scale, NaN and infinity give no usable size, and 1e6 would ask for an image
    // 18.6 million pixels wide. Each must come back as a null image.
    for (double scale : {0.0, -1.0, double(NAN), double(INFINITY), 1e6}) {
        EXPECT_TRUE(strip.render(scale, Appearance::light, false).isNull()) << scale;
    }
}
