/*
 * Checks that Totals adds each Rec's four counts plus one reply, that sums clamp at the int64
 * limits rather than wrap, and that Model equality follows exact, case-sensitive text.
 */
#include <gtest/gtest.h>

#include <limits>

#include "usage/Totals.h"

using namespace brimwell::usage;

TEST(Totals, AddsTheFourCountsAndOneReply) {
    Totals t;
    EXPECT_EQ(t.total(), 0);
    EXPECT_EQ(t.replies, 0);
    t.add(Rec{1.0, Model("m"), 10, 20, 30, 40});
    EXPECT_EQ(t, (Totals{10, 20, 30, 40, 1}));
    EXPECT_EQ(t.total(), 100);  // replies are not tokens
    // A Rec with all-zero counts still adds one reply.
    t.add(Rec{2.0, Model("other"), 0, 0, 0, 0});
    EXPECT_EQ(t.replies, 2);
    EXPECT_EQ(t.total(), 100);
}

TEST(Totals, SaturatesInsteadOfWrappingAtTheEndsOf64Bits) {
    constexpr int64_t max = std::numeric_limits<int64_t>::max();
    constexpr int64_t min = std::numeric_limits<int64_t>::min();
    Rec huge{0, Model(), max, max, 0, 0};
    EXPECT_EQ(huge.total(), max);
    Totals t;
    t.add(huge);
    // The second add would overflow input, so it stays at max.
    t.add(huge);
    EXPECT_EQ(t.input, max);
    EXPECT_EQ(t.total(), max);
    Rec negative{0, Model(), min, -1, 0, 0};
    // min plus -1 would wrap to max; instead it clamps at min.
    EXPECT_EQ(negative.total(), min);
}

TEST(Model, InternsEqualTextsAndKeepsDifferentOnesApart) {
    EXPECT_EQ(Model("claude-opus-4"), Model(std::string("claude-opus-4")));
    EXPECT_FALSE(Model("claude-opus-4") == Model("claude-opus-4-1"));
    EXPECT_FALSE(Model("Claude") == Model("claude"));
    EXPECT_EQ(Model().name(), "");
    EXPECT_EQ(Model("x").name(), "x");
}
