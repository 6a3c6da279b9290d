/*
 * Checks the tray icon image helpers: dialSlot cuts one dial's image out of a strip drawn by
 * test::patternStrip, squareIcon makes a slot square at a given side, and titleIcon draws a title
 * in the ink of an appearance. Each test builds an image and reads its pixels back to check its
 * size, pixel ratio, colour and where the ink lies.
 */
#include <gtest/gtest.h>

#include "PatternStrip.h"
#include "tray/TrayIconArt.h"

using namespace brimwell;
using tray::dialSlot;
using tray::squareIcon;
using tray::titleIcon;

namespace {

// For a slot cut from a pattern strip, the test expects this pixel to carry that dial's colour.
QColor centre(const QImage& image) {
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// Rows of `image` between `top` and `bottom` (exclusive) that hold any visible pixel.
bool inkBetween(const QImage& image, int top, int bottom) {
    // A pixel counts as ink only above alpha 64, so faint pixels are ignored.
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() > 64) return true;
    return false;
}

}  // namespace

TEST(TrayIconArt, EachSlotIsCutFromItsOwnPlaceInTheStrip) {
    const std::vector<QColor> colors{Qt::red, Qt::green, Qt::blue};
    for (double scale : {1.0, 1.5, 2.0}) {
        SCOPED_TRACE(scale);
        // Each scale draws the strip at that many pixels per point, so slot widths and positions
        // change while the colours stay the same.
        const QImage strip = test::patternStrip(colors, scale);
        for (int i = 0; i < 3; ++i) {
            const QImage slot = dialSlot(strip, i);
            ASSERT_FALSE(slot.isNull());
            EXPECT_EQ(centre(slot), colors[static_cast<size_t>(i)]);
            EXPECT_EQ(slot.height(), strip.height());
            // Within one pixel of 18.6 points: at scale 1.5 that is 27.9, so a width of 27 or 28
            // passes.
            EXPECT_NEAR(slot.width(), 18.6 * scale, 1);
            EXPECT_EQ(slot.devicePixelRatio(), scale);
            // The margins are empty: nothing of a neighbour bleeds in.
            EXPECT_EQ(slot.pixelColor(0, slot.height() / 2).alpha(), 0);
            EXPECT_EQ(slot.pixelColor(slot.width() - 1, slot.height() / 2).alpha(), 0);
        }
        // Index 3 is one past the three dials, so the test expects a null image rather than a
        // clamp to the last slot.
        EXPECT_TRUE(dialSlot(strip, 3).isNull());
    }
}

TEST(TrayIconArt, SquareIconsKeepThePixelsWhereTheyFitAndShrinkWhereNot) {
    const QImage slot = dialSlot(test::patternStrip({Qt::red}), 0);  // 19 × 18 pixels
    // The side equals the slot width, so pixels are copied as they are and the one added row, row
    // 18, stays transparent.
    const QImage same = squareIcon(slot, 19);
    ASSERT_EQ(same.size(), QSize(19, 19));
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 19; ++x)
            ASSERT_EQ(same.pixel(x, y), slot.convertToFormat(same.format()).pixel(x, y));
    EXPECT_EQ(same.pixelColor(9, 18).alpha(), 0);

    // Twice as large: every pixel doubled, no blended edge colours.
    const QImage doubled = squareIcon(slot, 40);
    ASSERT_EQ(doubled.size(), QSize(40, 40));
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const QColor c = doubled.pixelColor(x, y);
            ASSERT_TRUE(c.alpha() == 0 || c == QColor(Qt::red)) << x << "," << y;
        }

    // Shrinking may blend the edges, so only the centre is checked.
    const QImage smaller = squareIcon(slot, 16);
    ASSERT_EQ(smaller.size(), QSize(16, 16));
    EXPECT_EQ(centre(smaller), QColor(Qt::red));
}

TEST(TrayIconArt, TitleIconIsInkOfTheAppearanceWithTheGaugeWhereItFits) {
    struct Case {
        drawing::Appearance appearance;
        bool darkInk;
    };
    for (const Case& c :
         {Case{drawing::Appearance::light, true}, Case{drawing::Appearance::dark, false}}) {
        const QImage icon = titleIcon(" 1.2M", c.appearance, 48);
        int inked = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x) {
                const QColor pixel = icon.pixelColor(x, y);
                // Half-covered edge pixels are skipped, so only solid ink is judged for lightness.
                if (pixel.alpha() < 128) continue;
                ++inked;
                EXPECT_EQ(pixel.lightnessF() < 0.5, c.darkInk);
            }
        // More than 40 inked pixels are needed, so the lightness loop cannot pass on an almost
        // empty icon.
        EXPECT_GT(inked, 40);
        // The gauge above, the number below.
        EXPECT_TRUE(inkBetween(icon, 0, 18));
        EXPECT_TRUE(inkBetween(icon, 30, 48));
    }
    // A panel-sized square too small for both: the number alone, large enough to read, its
    // unit under it.
    const QImage small = titleIcon("12.3M", drawing::Appearance::light, 22);
    // Row 22 and row -1 are outside the image, so the first inked row sets both bounds; an icon
    // with no ink gives a height of -22 and fails.
    int top = 22, bottom = -1;
    for (int y = 0; y < 22; ++y)
        if (inkBetween(small, y, y + 1)) top = std::min(top, y), bottom = std::max(bottom, y);
    EXPECT_GE(bottom - top + 1, 14);
}
