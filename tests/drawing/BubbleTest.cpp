/*
 * Draws one dial with drawBubble into a DialPicture and checks pixels at chosen points. The checks
 * cover the liquid's level and colour, reversal, the hovering wisp when there is no share, tints,
 * the elapsed-time ring around the outline, the arrival animation, and numbers that are not finite
 * or rectangles that cannot hold a dial. Dial gathers drawBubble's arguments with defaults so each
 * case lists only what differs; picture renders one Dial; expectColor and sameShapes compare
 * colours or shapes only.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "DialPicture.h"
#include "drawing/Bubble.h"
#include "drawing/Colors.h"
#include "drawing/DialGeometry.h"

using namespace brimwell::drawing;
using brimwell::test::DialPicture;
using brimwell::test::maxDifference;

namespace {

// Arguments follow drawBubble's order, so {70, 0.4} is percent 70 at phase 0.4, and tint is last.
struct Dial {
    Dial(std::optional<double> p, double ph = 0, std::optional<double> e = {},
         std::optional<double> a = {}, bool b = false, std::optional<Color> t = {})
        : percent(p), phase(ph), elapsed(e), arrival(a), blank(b), tint(t) {}
    std::optional<double> percent;
    double phase;
    std::optional<double> elapsed;
    std::optional<double> arrival;
    bool blank;
    std::optional<Color> tint;
};

// Defaults to the light appearance and no reversal; each case changes only what it tests.
DialPicture picture(const Dial& d, bool reverse = false,
                    Appearance appearance = Appearance::light) {
    DialPicture pic(appearance, reverse);
    pic.draw([&](DrawContext& context) {
        drawBubble(context, DialPicture::dial, d.percent, d.phase, d.elapsed, d.arrival, d.blank,
                   d.tint);
    });
    return pic;
}

// Colours agree within a few steps of 255.
void expectColor(const QColor& got, const Color& want, double tolerance = 0.02) {
    EXPECT_NEAR(got.redF(), want.r, tolerance);
    EXPECT_NEAR(got.greenF(), want.g, tolerance);
    EXPECT_NEAR(got.blueF(), want.b, tolerance);
}

// The alpha channels of two pictures agree: the same shapes, whatever their colours.
bool sameShapes(const DialPicture& a, const DialPicture& b) {
    // Alpha8 drops the colour, and converting back to ARGB32 lets maxDifference compare the
    // shapes. A difference of 1 is allowed for rounding at anti-aliased edges.
    QImage x = a.image().convertToFormat(QImage::Format_Alpha8);
    QImage y = b.image().convertToFormat(QImage::Format_Alpha8);
    return maxDifference(x.convertToFormat(QImage::Format_ARGB32),
                         y.convertToFormat(QImage::Format_ARGB32)) <= 1;
}

// The dial's square is (2, 2, 16, 16): centre (10, 10), body radius 7.4, bottom at 2.6.
constexpr double cx = 10, nearBottom = 3.5, highInBody = 13;

}  // namespace

// 100 and 60 and 15 all sit well above y 3.5, so the bottom pixel is always liquid, opaque and in
// that level's colour.
TEST(Bubble, AFullFlaskHasTheLevelColourAtTheBottom) {
    for (double percent : {100.0, 60.0, 15.0}) {
        DialPicture pic = picture({percent});
        QColor bottom = pic.at(cx, nearBottom);
        EXPECT_GT(bottom.alphaF(), 0.95) << percent;
        expectColor(bottom, Colors::levelColor(percent));
    }
    // Shares above 100, infinity included, draw exactly like a full flask.
    EXPECT_EQ(maxDifference(picture({150}).image(), picture({100}).image()), 0);
    EXPECT_EQ(maxDifference(picture({INFINITY}).image(), picture({100}).image()), 0);
}

TEST(Bubble, AboveTheLevelTheFlaskIsEmpty) {
    DialPicture low = picture({30});  // surface at 2 + 0.3 × 14 = 6.2 before waves
    EXPECT_EQ(low.at(cx, highInBody).alpha(), 0);
    // y 10 is well above the surface at 6.2, even with waves.
    EXPECT_EQ(low.at(cx, 10).alpha(), 0);
    EXPECT_GT(low.at(cx, nearBottom).alpha(), 240);
}

TEST(Bubble, ZeroOrLessShowsNothingInsideUnlessReversed) {
    // Zero, negative values and minus infinity all leave the inside empty, checked both low and at
    // the wisp's height.
    for (double percent : {0.0, -20.0, -double(INFINITY)}) {
        DialPicture pic = picture({percent});
        EXPECT_EQ(pic.at(cx, nearBottom).alpha(), 0) << percent;
        EXPECT_EQ(pic.at(cx, 10.6).alpha(), 0) << percent;  // no wisp either
        // Reversed, nothing used is a full flask in the colour of 0 %.
        DialPicture full = picture({percent}, true);
        EXPECT_GT(full.at(cx, highInBody).alpha(), 240) << percent;
        // The colour is that of 0 %, not of the negative value given.
        expectColor(full.at(cx, nearBottom), Colors::levelColor(0));
    }
}

TEST(Bubble, ReverseShowsWhatIsLeftInTheColourOfWhatIsUsed) {
    // Reversed 70 must have the same shapes as 30 (100 − 70) at the same phase, yet keep the
    // colour of 70.
    DialPicture reversed = picture({70, 0.4}, true);
    EXPECT_TRUE(sameShapes(reversed, picture({30, 0.4})));
    expectColor(reversed.at(cx, nearBottom), Colors::levelColor(70));
    EXPECT_EQ(reversed.at(cx, highInBody).alpha(), 0);
}

TEST(Bubble, WithoutAShareTheWispHovers) {
    for (bool reverse : {false, true}) {
        DialPicture pic = picture({std::nullopt}, reverse);
        // y 10.6 is the middle of the wisp; its hue matches the light-theme purple.
        QColor middle = pic.at(cx, 10.6);
        EXPECT_GT(middle.alphaF(), 0.8);
        EXPECT_NEAR(middle.hueF(), Colors::wispPurple(false).toHsb().hue, 0.03);
        EXPECT_LT(pic.at(cx, 4).alpha(), 5);  // no liquid, only the far edge of the glow
    }
    DialPicture dark = picture({std::nullopt}, false, Appearance::dark);
    // On dark, the wisp takes the paler purple.
    EXPECT_NEAR(dark.at(cx, 10.6).hueF(), Colors::wispPurple(true).toHsb().hue, 0.03);
}

TEST(Bubble, TintReplacesTheLevelColour) {
    // At both a low and a high level, the tint replaces the level colour.
    Color gold = Colors::potionColor("gold");
    for (double percent : {10.0, 90.0}) {
        expectColor(picture({percent, 0, {}, {}, false, gold}).at(cx, nearBottom), gold);
    }
}

TEST(Bubble, TheRingCoversItsShareOfTheOutline) {
    // The geometry comes from the same square the pictures use. pointAt takes a distance along the
    // outline of length L, and T maps it into picture coordinates.
    auto g = DialGeometry::make(DialPicture::dial);
    ASSERT_TRUE(g);
    enum Stroke { faint, solid };
    const struct {
        std::optional<double> elapsed;
        bool blank, reverse;
        double at;  // share of L along the outline
        Stroke want;
    } cases[] = {
        // f'(0.25) ≈ 0.288: the ring covers 0.356 L ... 0.644 L around half of L.
        {0.25, false, false, 0.5, solid},
        {0.25, false, false, 0.6, solid},
        {0.25, false, false, 0.3, faint},
        {0.25, false, false, 0.7, faint},
        // Reversed it shows the time left, 1 − f': 0.144 L ... 0.856 L.
        {0.25, false, true, 0.3, solid},
        {0.25, false, true, 0.1, faint},
        {0.0, false, false, 0.5, faint},
        {0.0, false, true, 0.1, solid},
        {1.0, false, false, 0.1, solid},
        {3.0, false, false, 0.05, solid},
        {INFINITY, false, false, 0.1, solid},
        {NAN, false, false, 0.5, faint},
        {std::nullopt, false, false, 0.3, solid},
        {std::nullopt, true, false, 0.3, faint},
        {0.0, true, false, 0.5, faint},
    };
    for (const auto& c : cases) {
        // Only elapsed, blank and reverse vary; with no percent, the inside shows only the wisp.
        DialPicture pic = picture({std::nullopt, 0, c.elapsed, {}, c.blank}, c.reverse);
        // Samples the outline at a share of its length, as in the table above.
        QPointF p = g->T().map(g->pointAt(c.at * g->L));
        QColor pixel = pic.at(p.x(), p.y());
        std::string label = std::to_string(c.elapsed.value_or(-1)) + " at " + std::to_string(c.at);
        if (c.want == solid) {
            EXPECT_GT(pixel.alphaF(), 0.8) << label;
        } else {
            // The part of the outline the ring does not cover is drawn faint, at about 0.28 alpha.
            EXPECT_NEAR(pixel.alphaF(), 0.28, 0.06) << label;
        }
        EXPECT_LT(pixel.value(), 40) << label;  // the label colour is near-black on light
    }
    // Blank has no effect once there is a ring.
    EXPECT_EQ(maxDifference(picture({40, 0, 0.5, {}, true}).image(),
                            picture({40, 0, 0.5, {}, false}).image()),
              0);
    // On dark the outline is near-white.
    QPointF p = g->T().map(g->pointAt(0.5 * g->L));
    // A point halfway round the outline on dark; with no elapsed value, the whole outline is
    // solid.
    EXPECT_GT(picture({std::nullopt}, false, Appearance::dark).at(p.x(), p.y()).value(), 220);
}

// The arrival value runs from 0 to 1: first the wisp, then liquid rising.
TEST(Bubble, ArrivalStartsWithTheWispThenRisesFromVioletToItsColour) {
    // At 0.1 nothing has risen yet: the same picture as a dial with nothing to show, whose
    // wisp falls the same way.
    EXPECT_EQ(maxDifference(picture({50, 0, {}, 0.1}).image(), picture({0, 0, {}, 0.1}).image()),
              0);
    // At 0.25 the liquid is just starting, still violet.
    QColor rising = picture({50, 0, {}, 0.25}).at(7.5, 3.3);
    EXPECT_GT(rising.alpha(), 100);
    EXPECT_NEAR(rising.hueF(), Colors::wispPurple(false).toHsb().hue, 0.03);
    // At 1 it has settled in its own colour.
    DialPicture settled = picture({50, 0, {}, 1.0});
    expectColor(settled.at(cx, nearBottom), Colors::levelColor(50));
    EXPECT_EQ(settled.at(cx, highInBody).alpha(), 0);
}

// NaN as percent draws the same as 0, an outline only; unlike 0, it stays empty when reversed. A
// NaN phase or arrival, or an infinite phase with no percent, also gives only the outline.
TEST(Bubble, NumbersThatAreNotNumbersDrawNoLiquidOrNothing) {
    DialPicture outlineOnly = picture({0});
    EXPECT_EQ(maxDifference(picture({NAN}).image(), outlineOnly.image()), 0);
    EXPECT_EQ(picture({NAN}, true).at(cx, nearBottom).alpha(), 0);
    EXPECT_EQ(maxDifference(picture({50, NAN}).image(), outlineOnly.image()), 0);
    EXPECT_EQ(maxDifference(picture({50, 0, {}, NAN}).image(), outlineOnly.image()), 0);
    EXPECT_EQ(maxDifference(picture({std::nullopt, INFINITY}).image(), outlineOnly.image()), 0);

    // A square too small to hold a dial, a NaN width and a negative width each draw nothing at
    // all.
    for (QRectF rect : {QRectF(2, 2, 1.5, 1.5), QRectF(2, 2, NAN, 16), QRectF(2, 2, -16, 16)}) {
        DialPicture pic;
        pic.draw(
            [&](DrawContext& context) { drawBubble(context, rect, 50, 0, 0.5, std::nullopt); });
        EXPECT_TRUE(pic.empty());
    }
}

// Even with the glow, clipping and shadow in use, drawBubble must restore the painter's clip,
// transform and opacity.
TEST(Bubble, LeavesThePainterAsFound) {
    DialPicture pic;
    pic.draw([&](DrawContext& context) {
        QTransform before = context.painter.transform();
        drawBubble(context, DialPicture::dial, 50, 1, 0.5, 0.3);  // glowing, clipped, shadowed
        EXPECT_FALSE(context.painter.hasClipping());
        EXPECT_EQ(context.painter.transform(), before);
        EXPECT_EQ(context.painter.opacity(), 1);
    });
}
