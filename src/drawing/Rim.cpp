#include "drawing/Rim.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

namespace brimwell::drawing {

namespace {

// Near-white and nearly opaque: on a light background the rim all but vanishes.
constexpr QRgb rimColour = qRgb(250, 250, 250);
constexpr double rimOpacity = 0.9;

}  // namespace

QImage withLightRim(const QImage& picture, double width) {
    if (picture.isNull() || !(width > 0)) return picture;
    // Pixel for pixel: the picture's device pixel ratio is given back at the end.
    QImage source = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    source.setDevicePixelRatio(1);
    const int w = source.width(), h = source.height();
    const int reach = static_cast<int>(std::ceil(width));

    std::vector<float> alpha(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = 0; x < w; ++x)
            alpha[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
                static_cast<float>(qAlpha(line[x])) / 255.0f;
    }

    // Each pixel takes the strongest coverage within `width` of it, fading over the last pixel
    // so that the rim's edge stays smooth.
    QImage rim(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(rim.scanLine(y));
        for (int x = 0; x < w; ++x) {
            double cover = 0;
            for (int dy = -reach; dy <= reach; ++dy) {
                const int sy = y + dy;
                if (sy < 0 || sy >= h) continue;
                for (int dx = -reach; dx <= reach; ++dx) {
                    const int sx = x + dx;
                    if (sx < 0 || sx >= w) continue;
                    const double near = std::clamp(width + 0.5 - std::hypot(dx, dy), 0.0, 1.0);
                    cover = std::max(cover,
                                     near * alpha[static_cast<size_t>(sy) * static_cast<size_t>(w) +
                                                  static_cast<size_t>(sx)]);
                }
            }
            const int a = static_cast<int>(std::lround(cover * rimOpacity * 255));
            line[x] = qPremultiply(qRgba(qRed(rimColour), qGreen(rimColour), qBlue(rimColour), a));
        }
    }

    QPainter painter(&rim);
    painter.drawImage(0, 0, source);
    painter.end();
    rim.setDevicePixelRatio(picture.devicePixelRatio());
    return rim;
}

}  // namespace brimwell::drawing
