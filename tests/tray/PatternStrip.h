#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <vector>

#include "drawing/DialStrip.h"

namespace brimwell::test {

// A strip in the dial layout whose slots are filled with one solid colour each, at `scale`
// pixels per point: which icon shows which slot is then plain from its pixels.
inline QImage patternStrip(const std::vector<QColor>& colors, double scale = 1) {
    const QSizeF points = drawing::dialsSize(static_cast<long long>(colors.size()));
    QImage strip(static_cast<int>(std::ceil(points.width() * scale)),
                 static_cast<int>(std::ceil(points.height() * scale)),
                 QImage::Format_ARGB32_Premultiplied);
    strip.fill(Qt::transparent);
    strip.setDevicePixelRatio(scale);
    QPainter painter(&strip);
    for (size_t i = 0; i < colors.size(); ++i)
        painter.fillRect(QRectF(1 + 19.6 * static_cast<double>(i), 0, 16.6, 18), colors[i]);
    return strip;
}

}  // namespace brimwell::test
