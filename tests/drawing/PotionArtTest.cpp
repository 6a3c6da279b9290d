/*
 * Tests PotionArt by drawing it into a square Bitmap of a given side and reading alpha and colour
 * back. The icon keeps a transparent margin and rounded tile corners, and the full-bleed card is
 * opaque at every pixel. Phases that differ by whole units look the same, and a missing or NaN
 * phase gives the still picture. writePNG writes only into existing folders and only for sizes
 * Bitmap accepts.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "DialPicture.h"
#include "drawing/Bitmap.h"
#include "drawing/PotionArt.h"
#include "support/TempHome.h"

using namespace brimwell::drawing;
using brimwell::test::maxDifference;
using brimwell::test::TempHome;

namespace {

QImage art(int pixels, bool fullBleed, std::optional<double> phase = std::nullopt) {
    auto bitmap = Bitmap::make(pixels, pixels);
    // A failed Bitmap::make is recorded as a test failure, and the helper returns a null image
    // instead of painting.
    EXPECT_TRUE(bitmap);
    if (!bitmap) return {};
    bitmap->paint(pixels, pixels,
                  [&](QPainter& painter) { PotionArt::draw(painter, pixels, fullBleed, phase); });
    return bitmap->image();
}

int alphaAt(const QImage& image, int x, int y) {
    return qAlpha(image.pixel(x, y));
}

}  // namespace

TEST(PotionArt, TheIconHasTransparentCornersAndMargin) {
    QImage icon = art(1024, false);
    // The 100-unit margin all round.
    for (auto [x, y] :
         {std::pair{0, 0}, {1023, 1023}, {50, 512}, {512, 50}, {974, 512}, {512, 974}, {99, 99}}) {
        EXPECT_EQ(alphaAt(icon, x, y), 0) << x << "," << y;
    }
    // Outside the radius-190 corners of the tile, inside its square.
    for (auto [x, y] : {std::pair{110, 110}, {913, 110}, {110, 913}, {913, 913}}) {
        EXPECT_EQ(alphaAt(icon, x, y), 0) << x << "," << y;
    }
    // The tile itself is opaque, also near its straight edges.
    for (auto [x, y] : {std::pair{512, 512}, {105, 512}, {512, 105}, {300, 300}}) {
        EXPECT_EQ(alphaAt(icon, x, y), 255) << x << "," << y;
    }
}

TEST(PotionArt, AFullBleedCardIsOpaqueEverywhere) {
    for (auto phase : {std::optional<double>(), std::optional<double>(0.3)}) {
        QImage card = art(300, true, phase);
        int transparent = 0;
        for (int y = 0; y < card.height(); ++y)
            for (int x = 0; x < card.width(); ++x) transparent += alphaAt(card, x, y) < 255;
        EXPECT_EQ(transparent, 0);
    }
}

TEST(PotionArt, AnimationLoopsOverOneCycle) {
    // Phases 0 and 1, and 0.25 and 2.25, are whole cycles apart, and a tolerance of 2 allows for
    // rounding. Half a cycle apart, 0 against 0.5, the pictures must differ by more than 50.
    EXPECT_LE(maxDifference(art(256, true, 0.0), art(256, true, 1.0)), 2);
    EXPECT_LE(maxDifference(art(256, true, 0.25), art(256, true, 2.25)), 2);
    EXPECT_GT(maxDifference(art(256, true, 0.0), art(256, true, 0.5)), 50);
    // Phase absent and phase 0 differ only in the bubbles, which sit still without a phase.
    EXPECT_GT(maxDifference(art(256, true), art(256, true, 0.0)), 0);
    // A phase that is not a number gives the still picture.
    EXPECT_EQ(maxDifference(art(256, true), art(256, true, NAN)), 0);
}

TEST(PotionArt, WritePngWritesWhereItCanAndOnlyThere) {
    TempHome home;
    auto file = home.path() / "icon.png";
    PotionArt::writePNG(file.string(), 64);
    QImage written(QString::fromStdString(file.string()));
    EXPECT_EQ(written.size(), QSize(64, 64));

    // The write into a folder that does not exist must fail without creating the folder.
    PotionArt::writePNG((home.path() / "missing" / "icon.png").string(), 64);
    EXPECT_FALSE(std::filesystem::exists(home.path() / "missing"));
    // Zero, negative, one past maxSide and 2^40 pixels are all refused, and no file is left at
    // their paths.
    for (long long pixels : {0LL, -5LL, Bitmap::maxSide + 1, 1LL << 40}) {
        auto path = home.path() / ("bad" + std::to_string(pixels) + ".png");
        PotionArt::writePNG(path.string(), pixels);
        EXPECT_FALSE(std::filesystem::exists(path)) << pixels;
    }
}
