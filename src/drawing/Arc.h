#pragma once

#include <QPainterPath>
#include <QPointF>

namespace brimwell::drawing {

// Appends a circular arc in y-up coordinates (angles in degrees, counter-clockwise from +x
// unless `clockwise`), joined to the path's current point by a straight line as a path's arc
// always is; an empty path starts at the arc's first point. Counter-clockwise from 100° to 80°
// runs the long way round.
void appendArc(QPainterPath& path, QPointF centre, double radius, double startDegrees,
               double endDegrees, bool clockwise = false);

}  // namespace brimwell::drawing
