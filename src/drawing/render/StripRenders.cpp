/*
 * Writes the dial pictures as PNG files. writeStrip makes a bitmap of a given pixel size that
 * covers a given size in points, and paints it through a drawing callback. drawBands fills each
 * band's rectangle with grey and calls the dial drawer with a context in that band's appearance.
 * writeLightOverDark sets up a strip at 4 pixels a point with a light band and a dark band. The
 * frame loops stop at the first file that fails and return its message.
 */
#include "drawing/render/StripRenders.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <optional>

#include "drawing/Bitmap.h"
#include "drawing/Bubble.h"
#include "drawing/Colors.h"
#include "drawing/DialStrip.h"
#include "drawing/DrawContext.h"
#include "platform/Defaults.h"

namespace brimwell::drawing::render {

namespace {

constexpr double twoPi = 2 * std::numbers::pi;

// A band of the given colour behind dials drawn in the matching appearance.
struct Band {
    Appearance appearance;
    double grey;
    QRectF rect;  // points, y up
};

// Fills each band and runs `dials` for it with a context of the band's appearance.
template <typename DrawDials>
void drawBands(QPainter& painter, const platform::Defaults& settings,
               std::initializer_list<Band> bands, DrawDials dials) {
    // Bands are filled in list order, and each band's dials are drawn straight after its fill.
    for (const Band& band : bands) {
        painter.fillRect(band.rect, Color::grey(band.grey).qcolor());
        DrawContext context = DrawContext::reading(painter, band.appearance, settings);
        dials(context, band.rect);
    }
}

// One bitmap of pixels (width × height) covering points (width × height), drawn and written.
template <typename Draw>
std::string writeStrip(const std::string& path, long long pixelsWide, long long pixelsHigh,
                       double pointsWide, double pointsHigh, Draw draw) {
    // The pixel size and the point size are given separately, so their ratio sets the scale: 704 ×
    // 192 pixels over 88 × 24 points is 8 pixels a point.
    auto bitmap = Bitmap::make(pixelsWide, pixelsHigh);
    if (!bitmap) return couldntWrite(path, "the picture couldn't be made");
    bitmap->paint(pointsWide, pointsHigh, draw);
    std::string reason;
    return bitmap->writePng(path, &reason) ? std::string() : couldntWrite(path, reason);
}

constexpr double lightGrey = 0.93;
constexpr double darkGrey = 0.15;

// A strip `pointsWide` × 56 points at 4 pixels a point: a row of dials on a light band above the
// same row on a dark band, `row` drawing one row for a band.
template <typename DrawRow>
std::string writeLightOverDark(const std::string& path, const platform::Defaults& settings,
                               double pointsWide, DrawRow row) {
    // The height of 224 pixels is 56 points × 4, and the width is truncated: 248 points gives 992
    // pixels.
    return writeStrip(path, static_cast<long long>(pointsWide * 4), 224, pointsWide, 56,
                      [&](QPainter& painter) {
                          drawBands(painter, settings,
                                    {{Appearance::light, lightGrey, QRectF(0, 24, pointsWide, 24)},
                                     {Appearance::dark, darkGrey, QRectF(0, 0, pointsWide, 24)}},
                                    row);
                      });
}

}  // namespace

std::string couldntWrite(const std::string& path, const std::string& reason) {
    return "Couldn't write " + path + ": " + reason;
}

std::string framePath(const std::string& directory, char letter, long long index) {
    char name[32];
    // %03lld only sets a minimum width: letter 'c' and index 7 give "/c007.png", and index 1234
    // gives "/c1234.png".
    std::snprintf(name, sizeof name, "/%c%03lld.png", letter, index);
    return directory + name;
}

std::string renderSequence(const std::string& directory, const platform::Defaults& settings) {
    // Frames 0 to 35 show hovering dials with no share. Frames 36 to 57 set the shares and run the
    // arrival a from 0 to 1; k = 47 gives 11/21 ≈ 0.52. Frames 58 to 93 keep the shares with no
    // arrival. theta makes one full turn every 36 frames.
    for (int k = 0; k < 94; ++k) {
        double theta = (k / 36.0) * twoPi;
        std::optional<double> p, a;
        if (k >= 36) p = 45;
        if (k >= 36 && k <= 57) a = (k - 36) / 21.0;
        std::string failure =
            writeStrip(framePath(directory, 's', k), 704, 192, 88, 24, [&](QPainter& painter) {
                drawBands(painter, settings,
                          {{Appearance::light, lightGrey, QRectF(0, 0, 44, 24)},
                           {Appearance::dark, darkGrey, QRectF(44, 0, 44, 24)}},
                          [&](DrawContext& context, const QRectF& band) {
                              double x = band.x();
                              drawBubble(context, QRectF(x + 3, 3, 16, 16), p, theta,
                                         p ? std::optional(0.4) : std::nullopt, a);
                              // The second dial's angle is offset by 2.1 radians so the two dials
                              // do not move in step; its 70 and 0.7, like the first dial's 0.4,
                              // are passed only once p is set.
                              drawBubble(context, QRectF(x + 23, 3, 16, 16),
                                         p ? std::optional(70.0) : std::nullopt, theta + 2.1,
                                         p ? std::optional(0.7) : std::nullopt, a);
                          });
            });
        if (!failure.empty()) return failure;
    }
    return {};
}

std::string renderArrival(const std::string& path, const platform::Defaults& settings) {
    // The first dial sits at x 6 with no share; dials 1 to 9 follow every 24 points, so the last
    // spans 222 to 238 of the 248 points, and each carries both its turn and its arrival at i/9,
    // reaching 1 on the ninth.
    return writeLightOverDark(path, settings, 248, [](DrawContext& context, const QRectF& band) {
        double y = band.y() + 4;
        drawBubble(context, QRectF(6, y, 16, 16), std::nullopt, 0, 0.3, std::nullopt);
        for (int i = 1; i <= 9; ++i) {
            drawBubble(context, QRectF(24 * i + 6, y, 16, 16), 45, (i / 9.0) * twoPi, 0.3, i / 9.0);
        }
    });
}

std::string renderPreview(const std::string& path, const platform::Defaults& settings,
                          double phase) {
    // There are nine entries, one for each dial in the loop below; index 0 is the dial without a
    // share.
    static constexpr std::array<std::optional<double>, 9> percents{
        std::nullopt, 0.0, 15.0, 30.0, 45.0, 60.0, 75.0, 90.0, 100.0};
    return writeLightOverDark(path, settings, 224,
                              [phase](DrawContext& context, const QRectF& band) {
                                  double y = band.y() + 4;
                                  // Each dial's phase is offset by i radians, and its fourth
                                  // argument steps by eighths, from 0 on the first dial to 1 on
                                  // the ninth.
                                  for (int i = 0; i < 9; ++i) {
                                      drawBubble(context, QRectF(24 * i + 6, y, 16, 16),
                                                 percents[i], phase + i, i / 8.0, std::nullopt);
                                  }
                              });
}

std::string renderDemo(const std::string& directory, Appearance appearance,
                       const platform::Defaults& settings) {
    // Frames 0 to 35 show a blank, hovering strip and frames 36 to 57 an arrival at 4. From frame
    // 58 the first value climbs 90 × (k − 58)/95 above 4 and the second climbs (k − 58)/95, so
    // frame 153 reaches 94 and 1. The phase repeats every 36 frames.
    for (int k = 0; k < 154; ++k) {
        DialStrip strip;
        strip.phase = twoPi * (k % 36) / 36;
        if (k <= 35) {
            strip.pairs = {{std::nullopt, std::nullopt}};
            strip.blanks = {true};
        } else if (k <= 57) {
            strip.pairs = {{4.0, 0.0}};
            strip.arrivals = {(k - 36) / 21.0};
        } else {
            strip.pairs = {{4 + 90.0 * (k - 58) / 95, (k - 58) / 95.0}};
        }
        QSizeF size = strip.size();
        // A 3-point margin on each side (the translate below) keeps the strip off the bitmap's
        // edges, and the bitmap is drawn at 24 pixels a point.
        double pointsWide = size.width() + 6;
        double pointsHigh = size.height() + 6;
        auto bitmap = Bitmap::make(static_cast<long long>(pointsWide * 24),
                                   static_cast<long long>(pointsHigh * 24));
        // The frame's path is built here only to name the file in the message.
        if (!bitmap)
            return couldntWrite(framePath(directory, 'f', k), "the picture couldn't be made");
        bitmap->paint(pointsWide, pointsHigh, [&](QPainter& painter) {
            painter.translate(3, 3);
            DrawContext context = DrawContext::reading(painter, appearance, settings);
            strip.draw(context);
        });
        std::string reason;
        const std::string path = framePath(directory, 'f', k);
        if (!bitmap->writePng(path, &reason)) return couldntWrite(path, reason);
    }
    return {};
}

}  // namespace brimwell::drawing::render
