/*
 * Provides the test picture used by the drawing tests. The constructor makes a transparent
 * premultiplied image of side × scale pixels on each side. draw gives a routine a DrawContext on a
 * painter whose transform flips y, so drawings use points with y up. at and empty read pixels back
 * in those same points, and maxDifference compares two images channel by channel.
 */
#include "DialPicture.h"

#include <QPainter>
#include <algorithm>
#include <cstdlib>

namespace brimwell::test {

DialPicture::DialPicture(drawing::Appearance appearance, bool fillReverse)
    : appearance_(appearance),
      fillReverse_(fillReverse),
      image_(static_cast<int>(side * scale), static_cast<int>(side * scale),
             QImage::Format_ARGB32_Premultiplied) {
    image_.fill(Qt::transparent);
}

void DialPicture::draw(const std::function<void(drawing::DrawContext&)>& routine) {
    QPainter painter(&image_);
    painter.setRenderHint(QPainter::Antialiasing);
    // Point (x, y) maps to pixel (8x, 192 − 8y) on the 192-pixel image, so the dial square's
    // corner (2, 2) lands at pixel (16, 176).
    painter.setTransform(QTransform(scale, 0, 0, -scale, 0, image_.height()));
    drawing::DrawContext context{painter, appearance_, fillReverse_};
    routine(context);
}

QColor DialPicture::at(double x, double y) const {
    // Points are truncated, not rounded, and clamped to the image. A point on the lower edge, such
    // as y = 0 (row 192), reads the last row, 191, instead of falling outside.
    int px = std::clamp(static_cast<int>(x * scale), 0, image_.width() - 1);
    int py = std::clamp(static_cast<int>((side - y) * scale), 0, image_.height() - 1);
    // The image stores premultiplied values. Unpremultiplying gives back the drawn colour, so a
    // half-transparent pure red reads red 255 with alpha about 128.
    return QColor::fromRgba(qUnpremultiply(image_.pixel(px, py)));
}

bool DialPicture::empty() const {
    for (int y = 0; y < image_.height(); ++y)
        for (int x = 0; x < image_.width(); ++x)
            if (qAlpha(image_.pixel(x, y)) != 0) return false;
    return true;
}

int maxDifference(const QImage& a, const QImage& b) {
    // Images of different sizes are not compared pixel by pixel; they count as the largest
    // possible difference.
    if (a.size() != b.size()) return 255;
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return worst;
}

}  // namespace brimwell::test
