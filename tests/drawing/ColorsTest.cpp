/*
 * Checks colour maths. HSB converts to RGB by the usual rule, and the level colour runs from green
 * to red with clamping. There are two wisp purples, one per appearance. Hue blends take the
 * shorter way round the hue circle and mix alpha on its own. The potion table keeps a fixed order,
 * and its lookup takes exact ids only.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "drawing/Colors.h"

using namespace brimwell::drawing;

namespace {

// Hue is compared by its distance on the circle. Saturation, brightness and alpha must match
// within 1e-9.
void expectHsb(const Color& color, double hue, double saturation, double brightness,
               double alpha = 1) {
    Color::Hsb hsb = color.toHsb();
    // Hue 1 and hue 0 are the same red.
    double dh = std::abs(hsb.hue - hue);
    EXPECT_NEAR(std::min(dh, 1 - dh), 0, 1e-9) << "hue " << hsb.hue;
    EXPECT_NEAR(hsb.saturation, saturation, 1e-9);
    EXPECT_NEAR(hsb.brightness, brightness, 1e-9);
    EXPECT_NEAR(hsb.alpha, alpha, 1e-9);
}

}  // namespace

TEST(Colors, HsbConvertsByTheStandardRule) {
    const struct {
        double h, s, b;
        Color rgb;
    } cases[] = {
        {0, 1, 1, Color::rgb(1, 0, 0)},
        {1.0 / 3, 1, 1, Color::rgb(0, 1, 0)},
        {2.0 / 3, 1, 1, Color::rgb(0, 0, 1)},
        {1, 1, 1, Color::rgb(1, 0, 0)},
        {0.5, 0.5, 0.8, Color::rgb(0.4, 0.8, 0.8)},
        {0.25, 0, 0.3, Color::rgb(0.3, 0.3, 0.3)},
    };
    for (const auto& c : cases) {
        Color got = Color::hsb(c.h, c.s, c.b);
        EXPECT_NEAR(got.r, c.rgb.r, 1e-12) << c.h;
        EXPECT_NEAR(got.g, c.rgb.g, 1e-12) << c.h;
        EXPECT_NEAR(got.b, c.rgb.b, 1e-12) << c.h;
        // Greys are skipped because their hue is not defined, and hue 1 is expected back as 0.
        if (c.s > 0) expectHsb(got, c.h == 1 ? 0 : c.h, c.s, c.b);
    }
}

TEST(Colors, LevelColorRunsFromGreenThroughAmberToRedAndClamps) {
    // Hue falls linearly from 0.33 at 0 to 0 at 100, and brightness from 0.9 to 0.82. At 25: 0.33
    // × 0.75 = 0.2475 and 0.9 − 0.08 × 0.25 = 0.88.
    expectHsb(Colors::levelColor(0), 0.33, 0.8, 0.9);
    expectHsb(Colors::levelColor(50), 0.165, 0.8, 0.86);
    expectHsb(Colors::levelColor(100), 0, 0.8, 0.82);
    expectHsb(Colors::levelColor(25), 0.2475, 0.8, 0.88);
    EXPECT_EQ(Colors::levelColor(-5), Colors::levelColor(0));
    EXPECT_EQ(Colors::levelColor(250), Colors::levelColor(100));
    EXPECT_EQ(Colors::levelColor(INFINITY), Colors::levelColor(100));
    EXPECT_EQ(Colors::levelColor(-INFINITY), Colors::levelColor(0));
    // NaN counts as 0, infinities clamp to the ends.
    EXPECT_EQ(Colors::levelColor(NAN), Colors::levelColor(0));
}

TEST(Colors, WispPurpleIsPalerOnDark) {
    EXPECT_EQ(Colors::wispPurple(true), Color::rgb(0.78, 0.56, 1.0));
    EXPECT_EQ(Colors::wispPurple(false), Color::rgb(0.58, 0.3, 0.92));
}

TEST(Colors, HueBlendTakesTheShorterWayRoundTheHueCircle) {
    Color red = Color::hsb(0.95, 0.8, 0.9);
    Color orange = Color::hsb(0.05, 0.6, 0.7);
    // From 0.95 to 0.05, the short way crosses 0: halfway is 0.0, a quarter is 0.975. Saturation
    // and brightness are plain averages.
    expectHsb(Colors::hueBlend(red, orange, 0.5), 0.0, 0.7, 0.8);
    expectHsb(Colors::hueBlend(red, orange, 0.25), 0.975, 0.75, 0.85);
    // The other way round crosses red too.
    expectHsb(Colors::hueBlend(orange, red, 0.5), 0.0, 0.7, 0.8);
    // Far apart on the inside: green to blue goes through cyan, not red.
    expectHsb(Colors::hueBlend(Color::hsb(0.3, 1, 1), Color::hsb(0.7, 1, 1), 0.5), 0.5, 1, 1);
}

TEST(Colors, HueBlendEndsAtItsInputsAndBlendsAlphaOnItsOwn) {
    Color a = Color::hsb(0.2, 0.5, 0.6, 1);
    Color b = Color::hsb(0.6, 0.9, 0.3, 0.5);
    // At t = 0, the RGB is a's own; at 0.5, alpha is the plain mean of 1 and 0.5.
    Color start = Colors::hueBlend(a, b, 0);
    EXPECT_NEAR(start.r, a.r, 1e-12);
    EXPECT_NEAR(start.g, a.g, 1e-12);
    EXPECT_NEAR(start.b, a.b, 1e-12);
    EXPECT_EQ(start.a, 1);
    expectHsb(Colors::hueBlend(a, b, 1), 0.6, 0.9, 0.3, 0.5);
    EXPECT_DOUBLE_EQ(Colors::hueBlend(a, b, 0.5).a, 0.75);
}

TEST(Colors, PotionColorLooksUpIdsExactlyAndFallsBackToGreen) {
    const auto& table = Colors::potionColors();
    std::vector<std::string_view> ids;
    for (const auto& row : table) ids.push_back(row.id);
    // Table order is part of what is checked, so index 6 is Gold.
    EXPECT_EQ(ids, (std::vector<std::string_view>{"green", "blue", "purple", "pink", "red",
                                                  "orange", "gold"}));
    EXPECT_EQ(table[6].name, "Gold");
    expectHsb(Colors::potionColor("gold"), 0.14, 0.85, 0.95);
    expectHsb(Colors::potionColor("pink"), 0.9, 0.55, 0.98);
    // Wrong case, empty, unknown and trailing-space ids all fall back to green.
    for (const char* other : {"Gold", "", "teal", "gold "}) {
        EXPECT_EQ(Colors::potionColor(other), Colors::potionColor("green")) << other;
    }
    // Green has the same HSB as levelColor(0).
    expectHsb(Colors::potionColor("green"), 0.33, 0.8, 0.9);
}
