/*
 * Adds one record's four token counts and one reply to the running sums, and totals those four
 * counts, saturating at each step instead of wrapping.
 */
#include "usage/Totals.h"

namespace brimwell::usage {

void Totals::add(const Rec& rec) {
    input = saturatingAdd(input, rec.input);
    output = saturatingAdd(output, rec.output);
    cacheWrite = saturatingAdd(cacheWrite, rec.cacheWrite);
    cacheRead = saturatingAdd(cacheRead, rec.cacheRead);
    replies = saturatingAdd(replies, 1);
}

int64_t Totals::total() const {
    return saturatingAdd(saturatingAdd(input, output), saturatingAdd(cacheWrite, cacheRead));
}

}  // namespace brimwell::usage
