#pragma once

#include <optional>

namespace brimwell::drawing {

// How far an arriving dial has come, as the shapes of its motion: the liquid's damped rise
// (settle), its early lift (ramp), the violet glow fading out (glow) and the extra wave height
// just after (boost). The first 0.18 of an arrival belongs to the falling wisp alone.
struct ArrivalCurves {
    bool arriving = false;
    double r = 0;  // progress of the liquid, 0 ... 1
    double settle = 1, ramp = 1, glow = 0, boost = 1;

    static ArrivalCurves of(std::optional<double> arrival);
};

}  // namespace brimwell::drawing
