#pragma once

#include <cstdint>
#include <limits>

#include "usage/Model.h"

namespace brimwell::usage {

// Addition that stops at the ends of the 64-bit range instead of wrapping. Inline: the panel's
// sums run it a few million times per redraw.
inline int64_t saturatingAdd(int64_t a, int64_t b) {
    int64_t sum;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

// One counted reply of Claude Code: when it was logged, by which model, and its token counts.
struct Rec {
    double date = 0;  // seconds since 1970-01-01 00:00 UTC
    Model model;
    int64_t input = 0;
    int64_t output = 0;
    int64_t cacheWrite = 0;
    int64_t cacheRead = 0;

    // The four counts added up. Sums beyond the 64-bit range stop at its ends.
    int64_t total() const {
        return saturatingAdd(saturatingAdd(input, output), saturatingAdd(cacheWrite, cacheRead));
    }
};

}  // namespace brimwell::usage
