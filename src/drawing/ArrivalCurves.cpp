/*
 * Turns an arrival's progress into the easing values the liquid drawing reads; with no arrival the
 * defaults leave a still liquid with no glow.
 */
#include "drawing/ArrivalCurves.h"

#include <algorithm>
#include <cmath>

namespace brimwell::drawing {

ArrivalCurves ArrivalCurves::of(std::optional<double> arrival) {
    ArrivalCurves out;
    if (!arrival) return out;
    double a = *arrival;
    out.arriving = true;
    // Example: a = 0.59 gives r = 0.41 / 0.82 = 0.5.
    out.r = a <= 0.18 ? 0 : std::min((a - 0.18) / (1 - 0.18), 1.0);
    double s = (out.r - 0.1) / 0.9;
    out.settle = s <= 0 ? 0 : 1 - std::exp(-6 * s) * std::cos(9.5 * s);
    double g = s <= 0 ? 0 : std::min(s / 0.6, 1.0);
    out.ramp = std::min(out.r / 0.15, 1.0);
    out.glow = 1 - g * g * (3 - 2 * g);
    out.boost = 1 + 1.6 * std::exp(-4.5 * out.r);
    return out;
}

}  // namespace brimwell::drawing
