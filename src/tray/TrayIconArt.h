#pragma once

#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>

#include "drawing/Appearance.h"

// The pictures the tray shows. Tray hosts draw square icons of a size they choose, so each dial
// of the strip becomes an icon of its own and the title is drawn into a square.
namespace brimwell::tray {

// Slot `index` of a dial strip (the strip's own slot rectangle), in the strip's pixels (device
// pixel ratio kept). A null image past the strip.
QImage dialSlot(const QImage& strip, int index);

// The side in pixels of the square that holds one slot 1:1 at `scale` pixels per point.
int slotSide(double scale);

// `image` centred on a transparent square of `side` pixels, without device pixel ratio. Where
// it fits it is copied pixel for pixel (or enlarged by a whole factor, nearest pixel) so it stays
// crisp; where it does not it is scaled down smoothly.
QImage squareIcon(const QImage& image, int side);

// The gauge symbol (a half dial with its needle) filling the width of `box`, in `color`.
void drawGauge(QPainter& painter, const QRectF& box, const QColor& color);

// The title presentation in a square of `side` pixels: the gauge above `text` in bold, or the
// text alone where both would be too small to read (its unit letter on a line of its own where
// that makes it larger). Dark ink on "light", light ink on "dark".
QImage titleIcon(const QString& text, drawing::Appearance appearance, int side);

}  // namespace brimwell::tray
