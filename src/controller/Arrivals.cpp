/*
 * Tracks arrival animations tick by tick: next stamps the dials that newly hold a value, and
 * progress turns those stamps into fractions of `seconds`.
 */
#include "controller/Arrivals.h"

namespace brimwell::controller {

Arrivals Arrivals::next(const std::vector<bool>& present, bool moving, double now) const {
    Arrivals after;
    // A changed dial count drops every start and begins none, so resizing the strip animates
    // nothing.
    if (known.size() == present.size()) {
        after.starts = starts;
        if (moving)
            for (size_t i = 0; i < present.size(); ++i)
                if (present[i] && !known[i]) after.starts[i] = now;
    }
    after.known = present;
    std::erase_if(after.starts, [now](const auto& entry) { return now - entry.second >= seconds; });
    return after;
}

std::vector<std::optional<double>> Arrivals::progress(size_t dials, double now) const {
    std::vector<std::optional<double>> result(dials);
    for (const auto& [i, start] : starts)
        if (i < dials) result[i] = (now - start) / seconds;
    return result;
}

}  // namespace brimwell::controller
