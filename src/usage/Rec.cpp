/*
 * Saturating addition and a record's token total, clamped at the int64 ends.
 */
#include "usage/Rec.h"

#include <limits>

namespace brimwell::usage {

int64_t saturatingAdd(int64_t a, int64_t b) {
    int64_t sum;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    // Overflow goes in the direction of b's sign, so a positive b clamps to the maximum.
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

int64_t Rec::total() const {
    return saturatingAdd(saturatingAdd(input, output), saturatingAdd(cacheWrite, cacheRead));
}

}  // namespace brimwell::usage
