/*
 * Checks that UsageProperties::snapshot turns a property map with wrong types into a snapshot in
 * which each mistyped or empty field is read as absent instead of being converted.
 */
#include <gtest/gtest.h>

#include <limits>

#include "service/UsageProperties.h"

using namespace brimwell;
namespace P = service::UsageProperties;
using limits::Limits;

namespace {

// A program that took the name while no Brimwell runs may answer anything.
TEST(UsageProperties, WhatIsMissingOrMistypedReadsAsAbsent) {
    P::registerTypes();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QVariantMap hostile = {
        {"Updated", QString("yesterday")},
        {"Files", 3.5},
        {"Periods", QVariantMap{{"today", 5}}},
        {"FiveHour", QVariantMap{{"percent", QString("42")}}},
        {"Week", QVariantMap{{"percent", nan}}},
        {"Budget", QVariantMap{{"percent", 5.0}, {"unit", 7}, {"period", 1.5}, {"own", 1}}},
        {"Captured", QVariant()},
    };
    const service::UsageSnapshot s = P::snapshot(hostile);
    EXPECT_FALSE(s.updated);
    EXPECT_EQ(s.files, 0);
    EXPECT_TRUE(s.periods.empty());
    ASSERT_TRUE(s.limits);
    EXPECT_FALSE(s.limits->fiveHour);
    EXPECT_FALSE(s.limits->week);
    ASSERT_TRUE(s.limits->budget);
    // The Budget map survives because its percent is a number, while its mistyped unit, period and
    // own fall back to USD, an empty period and false.
    EXPECT_EQ(s.limits->budget->w.percent, 5);
    EXPECT_EQ(s.limits->budget->unit, "USD");
    EXPECT_EQ(s.limits->budget->period, "");
    EXPECT_FALSE(s.limits->budget->own);
    EXPECT_EQ(s.limits->captured, limits::distantPast);
    // An empty map gives the default-constructed snapshot.
    EXPECT_EQ(P::snapshot({}), service::UsageSnapshot{});
}

}  // namespace
