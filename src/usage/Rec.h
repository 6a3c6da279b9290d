#pragma once

#include <cstdint>
#include <limits>

#include "usage/Model.h"
#include "usage/Project.h"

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
    Rec() = default;
    Rec(double date_, Model model_, int64_t input_ = 0, int64_t output_ = 0,
        int64_t cacheWrite_ = 0, int64_t cacheRead_ = 0, Project project_ = {})
        : date(date_),
          model(model_),
          input(input_),
          output(output_),
          cacheWrite(cacheWrite_),
          cacheRead(cacheRead_),
          project(project_) {}

    double date = 0;  // seconds since 1970-01-01 00:00 UTC
    Model model;
    int64_t input = 0;
    int64_t output = 0;
    int64_t cacheWrite = 0;
    int64_t cacheRead = 0;
    Project project;  // the folder its log lies in

    // The four counts added up. Sums beyond the 64-bit range stop at its ends.
    int64_t total() const {
        return saturatingAdd(saturatingAdd(input, output), saturatingAdd(cacheWrite, cacheRead));
    }
};

}  // namespace brimwell::usage
