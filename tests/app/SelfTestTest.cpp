#include <gtest/gtest.h>

#include "app/SelfTest.h"

namespace brimwell::app {
namespace {

TEST(SelfTestTest, SampleLines) {
    EXPECT_EQ(SelfTest::line("claude both", 0.05, 2, {2, 38, 38}),
              "SELFTEST claude both +0.05s: want 2, picture 2, placeholder 38pt, button 38pt\n");
    EXPECT_EQ(
        SelfTest::line("wisp session off", 0.4, 1, {1, 18, 24}),
        "SELFTEST wisp session off +0.4s: want 1, picture 1, placeholder 18pt, button 24pt\n");
    // A budget shows as one dial where the switches ask for two.
    EXPECT_EQ(SelfTest::line("claude both", 1.2, 2, {1, 18, 18}),
              "SELFTEST claude both +1.2s: want 2, picture 1, placeholder 18pt, button 18pt"
              "   <-- MISMATCH\n");
}

}  // namespace
}  // namespace brimwell::app
