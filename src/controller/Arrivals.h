#pragma once

#include <map>
#include <optional>
#include <vector>

namespace brimwell::controller {

// The arrival animations under way: a dial whose value has just appeared, while the number of
// dials stays the same, fills in over `seconds`. A value; each tick makes the next one.
struct Arrivals {
    static constexpr double seconds = 1.8;

    std::vector<bool> known;          // which dials held a value at the last tick
    std::map<size_t, double> starts;  // dial index → when its arrival began

    // The arrivals after a tick at `now` that finds the dials `present`; arrivals start only
    // while the dials move, and end after `seconds`.
    Arrivals next(const std::vector<bool>& present, bool moving, double now) const;
    // Each dial's arrival progress (0 ... 1) at `now`, absent for a dial not arriving.
    std::vector<std::optional<double>> progress(size_t dials, double now) const;
    bool any() const { return !starts.empty(); }
};

}  // namespace brimwell::controller
