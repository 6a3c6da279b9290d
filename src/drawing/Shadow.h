#pragma once

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>

namespace brimwell::drawing {

// A soft shadow under a filled shape: the shape's coverage, coloured, blurred and offset. Blur
// radius and offset are in the painter's units (points) and scale with its transform; the blur
// is Gaussian-like with a standard deviation of half the radius.
struct Shadow {
    QColor color;
    double blur = 0;
    QPointF offset;

    // Fills `path` with `fill` over its shadow. Both respect the painter's clip.
    void fill(QPainter& painter, const QPainterPath& path, const QColor& fill) const;
};

}  // namespace brimwell::drawing
