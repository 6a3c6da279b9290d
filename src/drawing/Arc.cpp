#include "drawing/Arc.h"

#include <cmath>
#include <numbers>

namespace brimwell::drawing {

void appendArc(QPainterPath& path, QPointF centre, double radius, double startDegrees,
               double endDegrees, bool clockwise) {
    double sweep = clockwise ? startDegrees - endDegrees : endDegrees - startDegrees;
    sweep = std::fmod(sweep, 360.0);
    if (sweep < 0) sweep += 360;
    if (clockwise) sweep = -sweep;
    double start = startDegrees * std::numbers::pi / 180;
    QPointF first(centre.x() + radius * std::cos(start), centre.y() + radius * std::sin(start));
    if (path.elementCount() == 0) path.moveTo(first);
    // The painter path measures angles for a y-down picture; in y-up coordinates the same arc
    // has its angles negated.
    path.arcTo(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius),
               -startDegrees, -sweep);
}

}  // namespace brimwell::drawing
