/*
 * Lays out and paints a row of dials from a few shared constants, so strip width, slot rectangles
 * and the count of slots that fit stay consistent with each other. draw hands drawBubble one
 * 14-point square per pair, with staggered phases. render paints that into a bitmap at a pixel
 * scale and, for the either appearance, adds a light rim.
 */
#include "drawing/DialStrip.h"

#include <algorithm>
#include <cmath>

#include "drawing/Bitmap.h"
#include "drawing/Bubble.h"
#include "drawing/Rim.h"

namespace brimwell::drawing {

namespace {

constexpr double slotWidth = 16.6;
constexpr double slotGap = 3;
constexpr double margin = 1;
constexpr double dialSide = 14;
constexpr double stripHeight = 18;
constexpr double phaseStep = 2.1;

}  // namespace

QSizeF dialsSize(long long count) {
    // For k dials the width is 19.6k − 1 points, e.g. 3 dials give 57.8; a count of zero or below
    // still gets one slot.
    double k = count > 1 ? static_cast<double>(count) : 1;
    return {k * slotWidth + (k - 1) * slotGap + 2 * margin, stripHeight};
}

QRectF DialStrip::slotRect(int index) {
    return {(slotWidth + slotGap) * index, 0, slotWidth + 2 * margin, stripHeight};
}

int DialStrip::slotsIn(double points) {
    if (!(points > 0)) return 0;
    // This inverts dialsSize: (57.8 − 2 + 3) / 19.6 = 3. The epsilon keeps such a width from
    // flooring one short through rounding; NaN is caught above.
    return static_cast<int>(
        std::floor((points - 2 * margin + slotGap) / (slotWidth + slotGap) + 1e-9));
}

void DialStrip::draw(DrawContext& context) const {
    for (size_t i = 0; i < pairs.size(); ++i) {
        // Each dial sits one margin in from its slot's lower left corner, at x = 19.6 i + 1.
        QRectF rect((slotWidth + slotGap) * static_cast<double>(i) + margin, margin, dialSide,
                    dialSide);
        drawBubble(context, rect, pairs[i].percent, phase + static_cast<double>(i) * phaseStep,
                   pairs[i].elapsed, i < arrivals.size() ? arrivals[i] : std::nullopt,
                   i < blanks.size() ? blanks[i] : false,
                   i < tints.size() ? tints[i] : std::nullopt);
    }
}

QImage DialStrip::render(double scale, Appearance appearance, bool fillReverse) const {
    if (!std::isfinite(scale) || scale <= 0) return {};
    QSizeF points = size();
    double width = std::ceil(points.width() * scale);
    double height = std::ceil(points.height() * scale);
    // The sides are compared as doubles before the cast, so a huge scale is refused before an
    // out-of-range value is converted to long long.
    if (width > Bitmap::maxSide || height > Bitmap::maxSide) return {};
    auto bitmap = Bitmap::make(static_cast<long long>(width), static_cast<long long>(height));
    if (!bitmap) return {};
    // The painted extent is the rounded-up pixel size in points, e.g. 57.8 × 18 points at scale 2
    // give 116 × 36 pixels, painted over 58 × 18 points.
    bitmap->paint(width / scale, height / scale, [&](QPainter& painter) {
        DrawContext context{painter, appearance, fillReverse};
        draw(context);
    });
    QImage image = bitmap->takeImage();
    image.setDevicePixelRatio(scale);
    // A background of unknown colour: the light art with a light rim of about a point.
    if (appearance == Appearance::either) image = withLightRim(image, std::max(1.0, scale));
    return image;
}

}  // namespace brimwell::drawing
