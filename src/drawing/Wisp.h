#pragma once

#include <QPainterPath>
#include <QPointF>

#include "drawing/DrawContext.h"

namespace brimwell::drawing {

// The violet flame-like shape that sways inside a flask while nothing is reported, and falls
// into it when a dial arrives. `drop` (0 ... 1, clamped) is how far it has fallen: by 0.6 its
// bottom reaches the body's lowest point, by 1 it has sunk out of the body.
QPainterPath wispPath(QPointF centre, double u, double r, double phase, double drop = 0);

// Fills wispPath in the appearance's violet with its glow. The caller clips to the flask.
void drawWisp(DrawContext& context, QPointF centre, double u, double r, double phase,
              double drop = 0);

}  // namespace brimwell::drawing
