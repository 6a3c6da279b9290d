/*
 * Renders the tray art as a square bitmap made at the exact device-pixel size asked for: paint and
 * pixmap both go through scaledPixmap, which asks the art function for one side and tags the
 * result with the scale so painters draw it at its logical size.
 */
#include "tray/ArtIconEngine.h"

#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <cmath>

namespace brimwell::tray {

void ArtIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
                          QIcon::State state) {
    const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const int side = std::min(rect.width(), rect.height());
    // A 24×20 rect at scale 1.5 gives side 20 and a 30-pixel bitmap, drawn 2 pixels in from the
    // rect's left edge.
    const int pixels = static_cast<int>(std::lround(side * scale));
    const QPixmap drawn = scaledPixmap(QSize(pixels, pixels), mode, state, scale);
    painter->drawPixmap(QRect(rect.x() + (rect.width() - side) / 2,
                              rect.y() + (rect.height() - side) / 2, side, side),
                        drawn);
}

QPixmap ArtIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) {
    return scaledPixmap(size, mode, state, 1);
}

// Qt passes the size in device pixels here, already multiplied by the scale.
QPixmap ArtIconEngine::scaledPixmap(const QSize& size, QIcon::Mode, QIcon::State, qreal scale) {
    QPixmap result = QPixmap::fromImage(art_(std::max(1, std::min(size.width(), size.height()))));
    result.setDevicePixelRatio(scale);
    return result;
}

}  // namespace brimwell::tray
