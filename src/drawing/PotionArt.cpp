/*
 * Paints the illustration in a fixed 1024-unit square with y up, scaled to the requested size.
 * Layers go back to front: tile gradient, green glow and upper sheen clipped to the tile, the
 * icon's rim, then the glass tint and liquid clipped to the flask body, the cork, the glass
 * outline and highlights. The phase in cycles moves the two liquid waves and the bubbles. Every
 * clip sits inside a save/restore pair, because intersecting clips would otherwise pile up across
 * layers. writePNG draws the same picture into a bitmap and saves it.
 */
#include "drawing/PotionArt.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>
#include <utility>

#include "drawing/Arc.h"
#include "drawing/Bitmap.h"
#include "drawing/Color.h"

namespace brimwell::drawing::PotionArt {

namespace {

// Where the neck's straight sides meet the body's circle of radius 235 about (512, 420).
const double neckJoin = 420 + std::sqrt(235.0 * 235.0 - 75.0 * 75.0);

QColor white(double alpha) {
    return Color::grey(1, alpha).qcolor();
}

using Stops = std::initializer_list<std::pair<double, QColor>>;

// A vertical gradient across `rect`: downwards (first colour at the top) or upwards.
QBrush vertical(const QRectF& rect, bool downwards, Stops stops) {
    // With y up, QRectF::bottom() is the larger y and so the visual top; downwards therefore runs
    // the gradient from bottom() to top().
    QLinearGradient gradient(rect.center().x(), downwards ? rect.bottom() : rect.top(),
                             rect.center().x(), downwards ? rect.top() : rect.bottom());
    for (const auto& [at, color] : stops) gradient.setColorAt(at, color);
    return QBrush(gradient);
}

// A radial gradient from the centre out to `radius`, drawn only inside that circle.
void fillRadial(QPainter& painter, QPointF centre, double radius, const QColor& inner,
                const QColor& outer) {
    QRadialGradient gradient(centre, radius);
    gradient.setColorAt(0, inner);
    gradient.setColorAt(1, outer);
    // Filling only the disc keeps the gradient's padded outer colour from covering everything else
    // the clip allows.
    QPainterPath disc;
    disc.addEllipse(centre, radius, radius);
    painter.fillPath(disc, QBrush(gradient));
}

// (x, y) is the lower left corner of the bounding square, not the centre.
QPainterPath circleIn(double x, double y, double side) {
    QPainterPath path;
    path.addEllipse(QRectF(x, y, side, side));
    return path;
}

// The neck's sides at x = 437 and 587 are 75 from the centre, and neckJoin = 420 + √(235² − 75²) ≈
// 642.71; the arc's angles put its ends there, since cos 108.61° × 235 ≈ −75. Closed, the path is
// the body for clipping and filling; open, it leaves the mouth between the lips unstroked.
QPainterPath flaskBody(bool closed) {
    QPainterPath path;
    path.moveTo(415, 760);
    path.cubicTo(431, 760, 437, 748, 437, 730);
    path.lineTo(437, neckJoin);
    appendArc(path, {512, 420}, 235, 108.6114639665357, 71.3885360334643);
    path.lineTo(587, 730);
    path.cubicTo(587, 748, 593, 760, 609, 760);
    if (closed) path.closeSubpath();
    return path;
}

// Below y 730 the plug is 448 to 576 wide, inside the neck's 437 to 587; above it flares out to
// 428 to 596.
QPainterPath cork() {
    QPainterPath path;
    path.moveTo(448, 689);
    path.cubicTo(448, 680, 453, 675, 462, 675);
    path.lineTo(562, 675);
    path.cubicTo(571, 675, 576, 680, 576, 689);
    path.lineTo(576, 730);
    path.lineTo(596, 812);
    path.cubicTo(598, 830, 588, 838, 570, 838);
    path.lineTo(454, 838);
    path.cubicTo(436, 838, 426, 830, 428, 812);
    path.lineTo(448, 730);
    path.closeSubpath();
    return path;
}

// A closed region from y 0 up to a sine line across x 267 to 757, sampled at 61 points. factor is
// the number of periods across that width, e.g. 1.4 periods over 490 units. Used as a clip, it
// keeps the liquid below the surface.
QPainterPath wave(double baseline, double amplitude, double phase, double factor) {
    QPainterPath path;
    path.moveTo(267, 0);
    path.lineTo(267, amplitude * std::sin(phase) + baseline);
    for (int i = 1; i <= 60; ++i) {
        double t = i / 60.0;
        path.lineTo(267 + 490 * t,
                    amplitude * std::sin(phase + t * std::numbers::pi * 2 * factor) + baseline);
    }
    path.lineTo(757, 0);
    path.closeSubpath();
    return path;
}

struct BubbleSpot {
    double x, y, diameter, speed;
};
constexpr BubbleSpot bubbles[] = {
    {440, 300, 30, 1}, {520, 250, 20, 2}, {585, 350, 40, 1}, {470, 395, 16, 2}, {610, 280, 14, 1},
};

void drawBubbles(QPainter& painter, bool animated, double cycles, double phi) {
    for (int i = 0; i < 5; ++i) {
        const BubbleSpot& b = bubbles[i];
        double x = b.x, y = b.y, strength = 1;
        if (animated) {
            // Each bubble rises 270 units per cycle times its speed and wraps within 190 to 460,
            // so whole speeds make phases 0 and 1 coincide. Strength fades in over the lowest 40
            // units and out over the top 50; for example, y = 210 gives 0.5.
            y = std::fmod((b.y - 190) + cycles * 270 * b.speed, 270) + 190;
            // The sideways sway is 6 units, offset by the bubble's index so neighbours don't move
            // in step.
            x = b.x + 6 * std::sin(2 * phi * b.speed + i);
            strength = std::min({(y - 190) / 40, (460 - y) / 50, 1.0});
        }
        QPainterPath circle = circleIn(x, y, b.diameter);
        painter.fillPath(circle, white(0.35 * strength));
        painter.strokePath(circle, QPen(white(0.7 * strength), 3));
    }
}

void drawLiquid(QPainter& painter, bool animated, double cycles) {
    double phi = animated ? cycles * 2 * std::numbers::pi : 0;
    // The back wave is higher, with a phase running against the front one; at half opacity it
    // shows as a paler band above the front surface.
    QPainterPath back = wave(486, 16, 2.2 - phi, 1.1);
    QPainterPath front = wave(470, 20, phi, 1.4);
    QRectF fillArea(277, 185, 470, 325);
    // The liquid runs upwards from green at the bottom to amber at the top.
    QBrush liquid = vertical(fillArea, false,
                             {{0, Color::hsb(0.3135, 0.8, 0.896).qcolor()},
                              {0.55, Color::hsb((1 - 0.35) * 0.33, 0.8, 0.872).qcolor()},
                              {1, Color::hsb(0.1254, 0.8, 0.8504).qcolor()}});
    for (const auto& [path, alpha] : {std::pair{back, 0.5}, std::pair{front, 1.0}}) {
        // Each wave clips on its own; without the restore, the front wave's clip would intersect
        // the back one.
        painter.save();
        painter.setClipPath(path, Qt::IntersectClip);
        painter.setOpacity(alpha);
        painter.fillRect(fillArea, liquid);
        painter.restore();
    }
    painter.save();
    // The highlight and bubbles are clipped to the front wave, so they only show inside the
    // liquid.
    painter.setClipPath(front, Qt::IntersectClip);
    fillRadial(painter, {450, 360}, 200, white(0.35), white(0));
    drawBubbles(painter, animated, cycles, phi);
    painter.restore();
}

void drawCork(QPainter& painter, const QPainterPath& body) {
    QPainterPath plug = cork();
    painter.fillPath(plug, vertical(plug.boundingRect(), true,
                                    {{0, Color::rgb(0.86, 0.66, 0.44).qcolor()},
                                     {1, Color::rgb(0.58, 0.4, 0.24).qcolor()}}));
    painter.save();
    painter.setClipPath(plug, Qt::IntersectClip);
    QColor pore = Color::rgb(0.45, 0.3, 0.17, 0.45).qcolor();
    for (auto [x, y, side] : {std::array{486.0, 812.0, 9.0}, std::array{530.0, 790.0, 7.0},
                              std::array{548.0, 822.0, 8.0}, std::array{498.0, 770.0, 6.0},
                              std::array{520.0, 745.0, 7.0}, std::array{494.0, 718.0, 6.0}}) {
        painter.fillPath(circleIn(x, y, side), pore);
    }
    QPainterPath shine;
    shine.addRoundedRect(QRectF(456, 812, 112, 14), 7, 7);
    painter.fillPath(shine, white(0.28));
    painter.restore();

    // The part of the cork inside the neck is seen through the glass.
    painter.save();
    // The cork below y 730 lies inside the neck, and a pale blue veil at 0.22 alpha over it reads
    // as glass in front.
    painter.setClipPath(body, Qt::IntersectClip);
    painter.setClipRect(QRectF(0, 0, 1024, 730), Qt::IntersectClip);
    painter.fillPath(plug, Color::rgb(0.75, 0.8, 1.0, 0.22).qcolor());
    painter.restore();
}

}  // namespace

void draw(QPainter& painter, double size, bool fullBleed, std::optional<double> phase) {
    if (!painter.isActive() || !std::isfinite(size) || size <= 0) return;
    // A phase that is not a finite number gives the still picture.
    double cycles = phase.value_or(0);
    bool animated = phase.has_value() && std::isfinite(cycles);
    painter.save();
    // Design units are 1/1024 of size. Full bleed scales a further 1024/824 and shifts by 100, so
    // the tile's 100 to 924 fills the whole square. Otherwise the rounded tile leaves a 100-unit
    // transparent margin.
    painter.scale(size / 1024, size / 1024);
    QRectF tileRect(100, 100, 824, 824);
    QPainterPath tile;
    if (fullBleed) {
        painter.scale(1024.0 / 824, 1024.0 / 824);
        painter.translate(-100, -100);
        tile.addRect(tileRect);
    } else {
        tile.addRoundedRect(tileRect, 190, 190);
    }

    painter.fillPath(tile, vertical(tileRect, true,
                                    {{0, Color::rgb(0.36, 0.24, 0.62).qcolor()},
                                     {0.55, Color::rgb(0.16, 0.1, 0.34).qcolor()},
                                     {1, Color::rgb(0.07, 0.05, 0.17).qcolor()}}));

    painter.save();
    painter.setClipPath(tile, Qt::IntersectClip);
    QColor glow = Color::rgb(0.55, 0.95, 0.65, 0.45).qcolor();
    QColor glowEnd = glow;
    glowEnd.setAlphaF(0);
    fillRadial(painter, {512, 430}, 420, glow, glowEnd);
    QRectF upperHalf(100, 512, 824, 412);
    painter.fillRect(upperHalf, vertical(upperHalf, true,
                                         {{0, white(0.16)}, {0.5, white(0.04)}, {1, white(0)}}));
    painter.restore();

    if (!fullBleed) {
        QPainterPath rim;
        // A 6-wide stroke around this rectangle, inset by 3 with radius 187, covers exactly the
        // tile's outer 6 units, from 100 to 106.
        rim.addRoundedRect(QRectF(103, 103, 818, 818), 187, 187);
        QPainterPathStroker stroker;
        stroker.setWidth(6);
        painter.save();
        painter.setClipPath(stroker.createStroke(rim), Qt::IntersectClip);
        painter.fillRect(
            tileRect,
            vertical(tileRect, true, {{0, white(0.5)}, {0.5, white(0.12)}, {1, white(0.06)}}));
        painter.restore();
    }

    QPainterPath body = flaskBody(true);
    painter.save();
    painter.setClipPath(body, Qt::IntersectClip);
    QRectF bodyBox = body.boundingRect();
    // The faint glass tint goes down first, so the liquid lies over it.
    painter.fillRect(bodyBox, vertical(bodyBox, true, {{0, white(0.2)}, {1, white(0.06)}}));
    drawLiquid(painter, animated, cycles);
    painter.restore();

    drawCork(painter, body);

    // The outline is stroked after the cork, so the glass edge lies over the cork where they meet.
    painter.strokePath(flaskBody(false),
                       QPen(white(0.55), 14, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath reflection;
    appendArc(reflection, {512, 420}, 190, 120, 165);
    painter.strokePath(reflection, QPen(white(0.75), 26, Qt::SolidLine, Qt::RoundCap));
    painter.fillPath(circleIn(318, 360, 26), white(0.7));
    QPainterPath neckLight;
    // The height makes the strip end at y 720: 642.71 + 6 + 71.29.
    neckLight.addRoundedRect(QRectF(459, neckJoin + 6, 18, 71.28942548679913), 9, 9);
    painter.fillPath(neckLight, white(0.5));
    // This restore pairs with the save before the scaling, which leaves the painter as found.
    painter.restore();
}

bool writePNG(const std::string& path, long long pixels, bool fullBleed,
              std::optional<double> phase, std::string* reason) {
    auto bitmap = Bitmap::make(pixels, pixels);
    if (!bitmap) {
        if (reason) *reason = "no picture of " + std::to_string(pixels) + " pixels can be made";
        return false;
    }
    double side = static_cast<double>(pixels);
    // The size in points equals the pixel count, and the picture is drawn over the whole bitmap.
    bitmap->paint(side, side, [&](QPainter& painter) { draw(painter, side, fullBleed, phase); });
    return bitmap->writePng(path, reason);
}

}  // namespace brimwell::drawing::PotionArt
