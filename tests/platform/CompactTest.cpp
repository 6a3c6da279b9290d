/*
 * Pins compact()'s text for whole counts: negatives and counts under 1000 print in full, thousands
 * as whole K, and millions and billions with one decimal; the unit follows the unrounded count, so
 * 999,999 gives 1000K.
 */
#include <gtest/gtest.h>

#include <limits>

#include "platform/Compact.h"

using brimwell::platform::compact;

TEST(Compact, PicksTheUnitOnTheExactCountAndRoundsLikePrintf) {
    const struct {
        int64_t n;
        const char* text;
    } cases[] = {
        {0, "0"},
        {-5, "-5"},
        {-1'000'000, "-1000000"},  // negatives never get a unit
        {999, "999"},
        {1'000, "1K"},
        {45'600, "46K"},
        {2'500, "2K"},  // ties go to even
        {3'500, "4K"},
        {999'999, "1000K"},  // the unit is chosen before rounding
        {1'000'000, "1.0M"},
        {12'345'678, "12.3M"},
        {999'960'000, "1000.0M"},
        {1'000'000'000, "1.0B"},
        {2'345'678'901, "2.3B"},
        {std::numeric_limits<int64_t>::max(), "9223372036.9B"},
        {std::numeric_limits<int64_t>::min(), "-9223372036854775808"},
    };
    for (const auto& c : cases) EXPECT_EQ(compact(c.n), c.text) << c.n;
}
