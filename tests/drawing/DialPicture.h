#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <functional>

#include "drawing/DrawContext.h"

namespace brimwell::test {

// A small transparent picture, 24 × 24 points at 8 pixels per point, to draw dials into and
// read back by point (y up, as the drawing sees it). The dial's square is `dial`.
class DialPicture {
public:
    static constexpr double side = 24;
    static constexpr double scale = 8;
    static inline const QRectF dial{2, 2, 16, 16};

    explicit DialPicture(drawing::Appearance appearance = drawing::Appearance::light,
                         bool fillReverse = false);

    // Draws with a fresh painter on this picture.
    void draw(const std::function<void(drawing::DrawContext&)>& routine);

    // The unpremultiplied colour of the pixel under the point (x, y).
    QColor at(double x, double y) const;
    const QImage& image() const { return image_; }
    bool empty() const;  // every pixel fully transparent

private:
    drawing::Appearance appearance_;
    bool fillReverse_;
    QImage image_;
};

// The largest difference of any channel between two pictures of the same size (255 when the
// sizes differ).
int maxDifference(const QImage& a, const QImage& b);

}  // namespace brimwell::test
