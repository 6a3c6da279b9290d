/*
 * Checks Aggregates' totals, byModel and lastDays over a RecList built by listOf, which sorts the
 * records by date before merging them. Dates are seconds from parsePlain. Days are local days of a
 * New York calendar, so a day starts at 04:00Z in summer and at 05:00Z in winter. The tests cover
 * inclusive starts, exact model texts, records in the future, a daylight saving change and sums
 * that stop at the int64 limits.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "platform/IsoDate.h"
#include "usage/Aggregates.h"

using namespace brimwell::usage;
using brimwell::platform::Calendar;
using brimwell::platform::Locale;
using brimwell::platform::IsoDate::parsePlain;

namespace {

double at(const char* iso) {
    // The optional is dereferenced unchecked, so each literal must parse.
    return *parsePlain(iso);
}

RecList listOf(std::vector<Rec> recs) {
    // The sort is stable, so records with equal dates keep the order they were given in before the
    // merge.
    std::stable_sort(recs.begin(), recs.end(),
                     [](const Rec& a, const Rec& b) { return a.date < b.date; });
    RecList list;
    list.merge(recs);
    return list;
}

const Calendar newYork{Locale("en_US", "America/New_York")};

}  // namespace

TEST(Aggregates, TotalsCountFromTheStartInclusive) {
    const double today = at("2025-06-10T04:00:00Z");  // midnight in New York
    RecList recs = listOf({
        Rec{today - 0.001, Model("m"), 1, 0, 0, 0},
        Rec{today, Model("m"), 10, 20, 30, 40},
        Rec{today + 3600, Model("n"), 100, 0, 0, 0},
    });
    // The start is inclusive: the record at today counts and the one 0.001 s earlier does not, so
    // input is 10 + 100 = 110 from 2 replies.
    EXPECT_EQ(Aggregates::totals(recs, today), (Totals{110, 20, 30, 40, 2}));
    // No start counts every record, including the earliest, which gives 111 from 3 replies.
    EXPECT_EQ(Aggregates::totals(recs, std::nullopt), (Totals{111, 20, 30, 40, 3}));
    // A start after the last record gives empty totals.
    EXPECT_EQ(Aggregates::totals(recs, today + 3600.001), Totals{});
    EXPECT_EQ(Aggregates::totals(RecList{}, std::nullopt), Totals{});
}

TEST(Aggregates, ByModelKeepsExactTextsApartLargestFirst) {
    RecList recs = listOf({
        Rec{5, Model("claude-opus-4"), 1, 0, 0, 0},
        Rec{10, Model("claude-opus-4"), 100, 0, 0, 0},
        Rec{11, Model("claude-opus-4-5"), 50, 50, 50, 1},
        Rec{12, Model("Claude-Opus-4"), 7, 0, 0, 0},
        Rec{13, Model("claude-opus-4"), 0, 0, 0, 1},
        Rec{14, Model("empty"), 0, 0, 0, 0},
    });
    using Pairs = std::vector<std::pair<std::string, int64_t>>;
    // Records from 10 on only, each model's value being the sum of all four counts: 50+50+50+1 =
    // 151 and 100+0+1 = 101. Texts that differ only in case stay apart, and a model at 0 is still
    // listed.
    EXPECT_EQ(
        Aggregates::byModel(recs, 10),
        (Pairs{
            {"claude-opus-4-5", 151}, {"claude-opus-4", 101}, {"Claude-Opus-4", 7}, {"empty", 0}}));
    EXPECT_TRUE(Aggregates::byModel(recs, 15).empty());
}

TEST(Aggregates, LastDaysEndWithTodayAndLeaveOutTheFuture) {
    const double now = at("2025-06-10T16:00:00Z");
    const double today = at("2025-06-10T04:00:00Z");
    RecList recs = listOf({
        Rec{today + 60, Model("m"), 1, 2, 3, 4}, Rec{today + 120, Model("m"), 0, 10, 0, 0},
        Rec{today + 86400, Model("m"), 1000, 1000, 0, 0},  // tomorrow: on no bar
    });
    const auto days = Aggregates::lastDays(recs, 7, newYork, now);
    ASSERT_EQ(days.size(), 7u);
    for (size_t i = 0; i < 6; ++i) {
        // In June no clock change falls in the week, so the earlier days start exactly 86400 s
        // apart.
        EXPECT_EQ(days[i].day, today - 86400.0 * static_cast<double>(6 - i));
        EXPECT_EQ(days[i].output, 0);
        EXPECT_EQ(days[i].total, 0);
    }
    // Output is 2 + 10 = 12 and total is 1+2+3+4+10 = 20; tomorrow's record is on no bar.
    EXPECT_EQ(days[6], (Aggregates::Day{today, 12, 20}));
    EXPECT_TRUE(Aggregates::lastDays(recs, 0, newYork, now).empty());
    // totals has no end, so it still counts the future record: 3 replies.
    EXPECT_EQ(Aggregates::totals(recs, today).replies, 3);
}

TEST(Aggregates, LastDaysAcrossADaylightSavingChangeUseLocalDays) {
    // New York springs forward on 2025-03-09: that day has 23 hours.
    RecList recs = listOf({
        Rec{at("2025-03-09T05:00:00Z"), Model("m"), 0, 1, 0, 0},  // 00:00 EST, 9 March
        Rec{at("2025-03-10T03:59:59Z"), Model("m"), 0, 2, 0, 0},  // 23:59:59 EDT, 9 March
        Rec{at("2025-03-10T04:00:00Z"), Model("m"), 0, 4, 0, 0},  // 00:00 EDT, 10 March
        Rec{at("2025-03-08T04:59:59Z"), Model("m"), 0, 8, 0, 0},  // 23:59:59 EST, 7 March
    });
    const auto days = Aggregates::lastDays(recs, 7, newYork, at("2025-03-12T17:00:00Z"));
    ASSERT_EQ(days.size(), 7u);
    EXPECT_EQ(days[0].day, at("2025-03-06T05:00:00Z"));
    // 9 March runs from 05:00Z to 04:00Z, 23 hours, and holds both 1 and 2.
    EXPECT_EQ(days[3], (Aggregates::Day{at("2025-03-09T05:00:00Z"), 3, 3}));
    EXPECT_EQ(days[4], (Aggregates::Day{at("2025-03-10T04:00:00Z"), 4, 4}));
    // The 23:59:59 EST record falls on 7 March, the second bar.
    EXPECT_EQ(days[1].output, 8);
    EXPECT_EQ(days[6].day, at("2025-03-12T04:00:00Z"));
}

TEST(Aggregates, SumsBeyond64BitsStopAtTheEndsAsAddingOneByOneWould) {
    constexpr int64_t max = std::numeric_limits<int64_t>::max();
    const double today = at("2025-06-10T04:00:00Z");
    // Saturating one record at a time: max, then max - 5 (not max - 4 as exact arithmetic
    // clamped at the end would give).
    RecList recs =
        listOf({Rec{today + 1, Model("a"), max, max, 0, 0}, Rec{today + 2, Model("a"), 1, 1, 0, 0},
                Rec{today + 3, Model("a"), -5, -5, 0, 0}});
    // The expected totals come from Totals::add, one record at a time.
    Totals expected;
    for (const Rec& r : recs) expected.add(r);
    EXPECT_EQ(Aggregates::totals(recs, std::nullopt), expected);
    EXPECT_EQ(expected.input, max - 5);
    // Per record, max + max stops at max, + 2 stays at max, and -10 gives max - 10.
    EXPECT_EQ(Aggregates::byModel(recs, 0).front().second, max - 10);
    const auto days = Aggregates::lastDays(recs, 1, newYork, today + 10);
    EXPECT_EQ(days[0].output, max - 5);
    EXPECT_EQ(days[0].total, max - 10);
}
