#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QTransform>
#include <array>
#include <optional>

namespace brimwell::drawing {

// The flask of a dial fitted to a square: a round body with a neck tilted up to the
// right. Lengths are in points; the local frame has the body's centre at the origin and the
// neck along +x, and T maps it to the view (y up).
struct DialGeometry {
    // One piece of the outline. The only arc is the body's circle, from the upper neck edge
    // counter-clockwise round to the lower one.
    struct Seg {
        enum class Kind { line, arc };
        Kind kind = Kind::line;
        QPointF from, to;  // lines only
        double length = 0;
    };

    double x = 0, y = 0, w = 0, h = 0;  // the rectangle, (x, y) its lower left corner
    double cx = 0, cy = 0;              // its midpoint
    double u = 0;                       // unit: w / 16
    double R = 0;                       // body radius
    double n = 0;                       // neck half-width
    double alphaDegrees = 0;            // where the neck's edges meet the body
    double c = 0;                       // distance from the centre to that meeting
    double E = 0;                       // neck end
    double P = 0;                       // neck tip
    double lipX = 0, lipY = 0, d = 0;   // lip corner and the length of its slanted edge
    std::array<Seg, 6> outline;         // lip, upper neck edge, body, lower edge, lip, mouth
    std::array<double, 6> bounds{};     // running sums of the outline's lengths
    double L = 0;                       // the whole outline
    double S = 0;                       // the part ever stroked: all but the mouth line

    // Nothing when the rectangle is not finite or too narrow for the neck to meet the body.
    static std::optional<DialGeometry> make(const QRectF& rect);

    QTransform T() const;
    // The body's circle united with the neck (nonzero winding), for clipping the insides.
    QPainterPath flaskShape() const;
    // The point at distance s along the outline, in the local frame.
    QPointF pointAt(double s) const;
    // The outline from lo to hi as a polyline in view coordinates, one point per 0.4 pt and
    // one at every corner on the way; a new sub-path starts at each corner. Stroke it with
    // round caps and mitre joins (see the definition).
    QPainterPath trace(double lo, double hi) const;
};

}  // namespace brimwell::drawing
