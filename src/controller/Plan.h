#pragma once

#include <optional>

#include "limits/Limits.h"

namespace brimwell::controller {

// What the plan reports at one moment, as the dials need it: the first dial's used and elapsed
// shares (the 5-hour window, or the budget when only a budget is reported) and the week's.
struct Plan {
    std::optional<limits::Limits> limits;
    std::optional<limits::Limits::Budget> budget;  // set when the budget is all that is reported
    std::optional<double> a, b, ea, eb;

    static Plan at(const std::optional<limits::Limits>& limits, double now);
};

}  // namespace brimwell::controller
