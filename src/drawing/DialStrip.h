#pragma once

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <optional>
#include <vector>

#include "drawing/Color.h"
#include "drawing/DrawContext.h"

namespace brimwell::drawing {

// One dial's used share (0 ... 100) and elapsed share (0 ... 1), either may be absent.
struct DialPair {
    std::optional<double> percent;
    std::optional<double> elapsed;
};

// The size in points of a strip of `count` dials (at least one slot), 18 points high.
QSizeF dialsSize(long long count);

// One dial per shown limit side by side: the status item's picture. A value holding
// its inputs; it draws at whatever scale its painter has. Entries missing from the shorter
// sequences count as absent or false. Neighbouring dials wave 2.1 radians apart.
struct DialStrip {
    std::vector<DialPair> pairs;
    double phase = 0;
    std::vector<std::optional<double>> arrivals;
    std::vector<bool> blanks;
    std::vector<std::optional<Color>> tints;

    QSizeF size() const { return dialsSize(static_cast<long long>(pairs.size())); }

    // The slot of dial `index` in points from the strip's left edge: the dial with its margin
    // on both sides, the strip's full height. Slots of neighbouring dials overlap by a margin.
    static QRectF slotRect(int index);
    // How many whole slots a strip `points` wide holds (0 for none).
    static int slotsIn(double points);

    // Draws the strip with its lower left corner at the painter's origin (y up).
    void draw(DrawContext& context) const;

    // The strip as pixels at `scale` pixels per point (sides rounded up), device pixel ratio
    // set to the scale; a null image when the scale is not a positive number or the image
    // would exceed the bitmap bound. "either" draws as on light, with a light rim around.
    QImage render(double scale, Appearance appearance, bool fillReverse) const;
};

}  // namespace brimwell::drawing
