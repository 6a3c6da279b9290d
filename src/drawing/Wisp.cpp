/*
 * Builds the wisp as a closed outline of 17 rows traced down a swaying centreline, its height,
 * width and position blended by how far it has fallen; drawWisp fills that outline in violet over
 * a blurred violet shadow of the same outline.
 */
#include "drawing/Wisp.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "drawing/Colors.h"
#include "drawing/Shadow.h"

namespace brimwell::drawing {

QPainterPath wispPath(QPointF centre, double u, double r, double phase, double drop) {
    drop = std::isnan(drop) ? 0 : std::clamp(drop, 0.0, 1.0);
    double cx = centre.x();
    double cy = centre.y();
    // g eases the fall quadratically over the first 0.6 of drop: drop 0.3 gives g = 0.25, so the
    // wisp is 1.11 × 8u tall and its width factor is 0.925u.
    double g = std::pow(std::min(drop / 0.6, 1.0), 2);
    double height = u * 8 * (g * 0.45 + 1);
    double widthFactor = u * (g * (-0.3) + 1);
    double base = cy + u * 0.6 + u * 0.5 * std::sin(phase) - height * 0.5;
    double sink = std::max((drop - 0.6) / 0.4, 0.0);
    double y0 = base + g * ((cy - r) - base) - sink * height;
    double sway = u * 1.1 * (1 - g);

    constexpr int rows = 17;
    std::array<QPointF, rows> left, right;
    for (int i = 0; i < rows; ++i) {
        // t runs 0 to 1 over the rows, and sin(a) is 0 at both ends, so both tips sit on the
        // unswayed centre and narrow to a half-width of 0.12u.
        double t = i / 16.0;
        double a = t * std::numbers::pi;
        double xc = cx + std::sin(a) * (sway * std::sin(a * 2.2 - phase));
        double hw = u * 0.12 + widthFactor * std::sin(a);
        double y = y0 + height * t;
        left[i] = {xc - hw, y};
        right[i] = {xc + hw, y};
    }
    QPainterPath path;
    path.moveTo(left[0]);
    for (int i = 1; i < rows; ++i) path.lineTo(left[i]);
    // The right edge is walked back from the last row so that the outline goes round instead of
    // crossing itself.
    for (int i = rows - 1; i >= 0; --i) path.lineTo(right[i]);
    path.closeSubpath();
    return path;
}

void drawWisp(DrawContext& context, QPointF centre, double u, double r, double phase, double drop) {
    Color violet = Colors::wispPurple(context.dark());
    Shadow glow{violet.withAlpha(0.9).qcolor(), 2 * u, {}};
    glow.fill(context.painter, wispPath(centre, u, r, phase, drop),
              violet.withAlpha(0.85).qcolor());
}

}  // namespace brimwell::drawing
