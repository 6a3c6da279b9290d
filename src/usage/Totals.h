#pragma once

#include <cstdint>

#include "usage/Rec.h"

namespace brimwell::usage {

// Token counts summed over records, and how many records were added.
//
// Logged counts are 64-bit, so only absurd logs can overflow a sum; sums then saturate at the
// ends of the 64-bit range instead of wrapping, so an overflow never turns into a negative total.
struct Totals {
    int64_t input = 0;
    int64_t output = 0;
    int64_t cacheWrite = 0;
    int64_t cacheRead = 0;
    int64_t replies = 0;

    void add(const Rec& rec) {
        input = saturatingAdd(input, rec.input);
        output = saturatingAdd(output, rec.output);
        cacheWrite = saturatingAdd(cacheWrite, rec.cacheWrite);
        cacheRead = saturatingAdd(cacheRead, rec.cacheRead);
        replies = saturatingAdd(replies, 1);
    }
    // The four counts; never includes `replies`.
    int64_t total() const {
        return saturatingAdd(saturatingAdd(input, output), saturatingAdd(cacheWrite, cacheRead));
    }

    bool operator==(const Totals&) const = default;
};

}  // namespace brimwell::usage
