#include "drawing/Shadow.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace brimwell::drawing {

namespace {

// One pass of a box blur of radius r along rows (step 1) or columns (step = width), with
// transparent pixels beyond the edges.
void boxPass(const std::vector<uint8_t>& src, std::vector<uint8_t>& dst, int lines, int length,
             int lineStride, int step, int r) {
    int window = 2 * r + 1;
    for (int line = 0; line < lines; ++line) {
        const uint8_t* in = src.data() + static_cast<size_t>(line) * lineStride;
        uint8_t* out = dst.data() + static_cast<size_t>(line) * lineStride;
        int sum = 0;
        for (int i = 0; i < std::min(r, length); ++i) sum += in[static_cast<size_t>(i) * step];
        for (int i = 0; i < length; ++i) {
            int enter = i + r;
            int leave = i - r - 1;
            if (enter < length) sum += in[static_cast<size_t>(enter) * step];
            if (leave >= 0) sum -= in[static_cast<size_t>(leave) * step];
            out[static_cast<size_t>(i) * step] = static_cast<uint8_t>((sum + window / 2) / window);
        }
    }
}

// Three box blurs approximate a Gaussian of standard deviation sigma.
void gaussianBlur(std::vector<uint8_t>& alpha, int width, int height, double sigma) {
    if (sigma < 0.3) return;
    double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0) --lower;
    int upper = lower + 2;
    double m = (12 * sigma * sigma - 3.0 * lower * lower - 12.0 * lower - 9) / (-4.0 * lower - 4);
    int lowerCount = static_cast<int>(std::lround(m));
    std::vector<uint8_t> scratch(alpha.size());
    for (int pass = 0; pass < 3; ++pass) {
        int r = ((pass < lowerCount ? lower : upper) - 1) / 2;
        if (r <= 0) continue;
        boxPass(alpha, scratch, height, width, width, 1, r);
        boxPass(scratch, alpha, width, height, 1, width, r);
    }
}

// 4096 × 4096 pixels of 4 bytes, 64 MiB.
constexpr double maxLayerPixels = 4096.0 * 4096.0;

}  // namespace

void Shadow::fill(QPainter& painter, const QPainterPath& path, const QColor& fillColor) const {
    QTransform device = painter.deviceTransform();
    double scale = std::sqrt(std::abs(device.determinant()));
    double sigma = blur * scale / 2;
    QPointF shift = device.map(offset) - device.map(QPointF(0, 0));
    if (!std::isfinite(sigma) || !std::isfinite(shift.x()) || !std::isfinite(shift.y()) ||
        painter.device() == nullptr) {
        painter.fillPath(path, fillColor);
        return;
    }
    // Only the part that can reach the picture is rendered: the shape's box, moved by the
    // offset and widened by the blur's reach, within the picture widened by the same reach.
    // A layer beyond maxLayerPixels (only absurd sizes ask for one) is left out.
    double reach = std::min(std::ceil(3 * sigma) + 2, 4096.0);
    QRectF picture(0, 0, painter.device()->width(), painter.device()->height());
    QRectF reachable =
        device.map(path).boundingRect().translated(shift).adjusted(-reach, -reach, reach, reach) &
        picture.adjusted(-reach, -reach, reach, reach);
    QRect area = reachable.toAlignedRect();
    if (static_cast<double>(area.width()) * area.height() > maxLayerPixels) area = QRect();
    if (!area.isEmpty()) {
        QImage layer(area.size(), QImage::Format_ARGB32_Premultiplied);
        if (!layer.isNull()) {
            layer.fill(Qt::transparent);
            {
                QPainter mask(&layer);
                mask.setRenderHint(QPainter::Antialiasing);
                mask.setTransform(
                    device * QTransform::fromTranslate(shift.x() - area.x(), shift.y() - area.y()));
                mask.fillPath(path, fillColor);
            }
            int width = layer.width();
            int height = layer.height();
            std::vector<uint8_t> alpha(static_cast<size_t>(width) * height);
            for (int y = 0; y < height; ++y) {
                const auto* row = reinterpret_cast<const QRgb*>(layer.constScanLine(y));
                for (int x = 0; x < width; ++x)
                    alpha[static_cast<size_t>(y) * width + x] =
                        static_cast<uint8_t>(qAlpha(row[x]));
            }
            gaussianBlur(alpha, width, height, sigma);
            double shadowAlpha = color.alphaF();
            for (int y = 0; y < height; ++y) {
                auto* row = reinterpret_cast<QRgb*>(layer.scanLine(y));
                for (int x = 0; x < width; ++x) {
                    int a = static_cast<int>(
                        std::lround(alpha[static_cast<size_t>(y) * width + x] * shadowAlpha));
                    row[x] = qPremultiply(qRgba(color.red(), color.green(), color.blue(), a));
                }
            }
            painter.save();
            painter.resetTransform();  // the clip stays where it was set
            painter.drawImage(area.topLeft(), layer);
            painter.restore();
        }
    }
    painter.fillPath(path, fillColor);
}

}  // namespace brimwell::drawing
