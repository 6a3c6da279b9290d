/*
 * Checks OwnLimit::measure, which turns the user's own budget settings and the date-sorted records
 * into a Limits value that holds only a budget. Each test writes the settings through set() and
 * the records through add(), then measures at a fixed instant in a New York locale. The budget
 * window starts at the local midnight, week or month start, or rolls over the last five hours. The
 * memo test checks that resuming from an OwnLimit::Memo gives exactly the sum of a full pass.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/IsoDate.h"
#include "platform/Paths.h"
#include "platform/SettingsKeys.h"
#include "support/TempHome.h"
#include "usage/OwnLimit.h"

using namespace brimwell::usage;
using brimwell::limits::Limits;
using brimwell::platform::Defaults;
using brimwell::platform::Locale;
using brimwell::platform::IsoDate::parsePlain;
namespace Keys = brimwell::platform::SettingsKeys;

namespace {

// Parses an ISO instant into the seconds used as record dates; the result is dereferenced
// unchecked, so every string given here must parse.
double at(const char* iso) {
    return *parsePlain(iso);
}

struct OwnLimitTest : ::testing::Test {
    brimwell::test::TempHome home;
    Defaults defaults{brimwell::platform::Paths::settingsFile()};
    Locale locale{"en_US", "America/New_York"};
    const double now = at("2025-06-11T16:00:00Z");    // a Wednesday, noon in New York
    const double today = at("2025-06-11T04:00:00Z");  // its midnight
    RecList recs;

    // Sorts the batch by date before merging it, as the record lists here are always given; the
    // stable sort keeps the given order among equal dates.
    void add(std::vector<Rec> more) {
        std::stable_sort(more.begin(), more.end(),
                         [](const Rec& a, const Rec& b) { return a.date < b.date; });
        recs.merge(more);
    }
    // A null unit or period leaves that key as it was, so a fresh fixture measures with that key
    // unset.
    void set(bool on, double amount, const char* unit, const char* period) {
        defaults.set(Keys::ownOn, on);
        defaults.set(Keys::ownAmount, amount);
        if (unit) defaults.set(Keys::ownUnit, unit);
        if (period) defaults.set(Keys::ownPeriod, period);
    }
    std::optional<Limits> measure() const { return OwnLimit::measure(recs, defaults, locale, now); }
};

}  // namespace

TEST_F(OwnLimitTest, TokensPerDayGiveABudgetThatResetsAtMidnight) {
    // The record a second before midnight falls in yesterday and is left out, the one at midnight
    // counts 100,000, the one a minute ago adds 400,000 over its four counts, and the future one
    // counts nothing.
    add({Rec{today - 1, Model("m"), 1'000'000, 0, 0, 0}, Rec{today, Model("m"), 100'000, 0, 0, 0},
         Rec{now - 60, Model("m"), 100'000, 100'000, 100'000, 100'000},
         Rec{now + 3600, Model("m"), 0, 0, 0, 0}});
    set(true, 2, "tokens", "day");
    const auto limits = measure();
    ASSERT_TRUE(limits);
    EXPECT_FALSE(limits->fiveHour);
    EXPECT_FALSE(limits->week);
    EXPECT_EQ(limits->captured, brimwell::limits::distantPast);
    ASSERT_TRUE(limits->budget);
    const Limits::Budget& b = *limits->budget;
    EXPECT_EQ(b.used, 500'000);
    // An amount of 2 in tokens stands for 2,000,000, so 500,000 used is 25 percent.
    EXPECT_EQ(b.limit, 2'000'000);
    EXPECT_EQ(b.w.percent, 25);
    EXPECT_EQ(b.w.resets, today + 86'400);
    EXPECT_EQ(b.length, 86'400);
    EXPECT_EQ(b.period, "day");
    EXPECT_EQ(b.unit, "tokens");
    EXPECT_TRUE(b.own);
}

TEST_F(OwnLimitTest, OffOrNoPositiveAmountGivesNothing) {
    add({Rec{now, Model("m"), 1, 0, 0, 0}});
    for (double amount : {0.0, -1.0}) {
        set(true, amount, "tokens", "day");
        EXPECT_FALSE(measure()) << amount;
    }
    set(false, 5, "tokens", "day");
    EXPECT_FALSE(measure());
    defaults.remove(Keys::ownAmount);
    defaults.set(Keys::ownOn, true);
    EXPECT_FALSE(measure());  // unset amount is 0
}

TEST_F(OwnLimitTest, DollarsAreEstimatedAndFiveHoursRollWithoutReset) {
    // Half a second older than five hours, so it falls just outside the rolling window, while the
    // record at exactly five hours counts.
    const Rec old{now - 18'000.5, Model("claude-opus-4-1"), 1'000'000, 0, 0, 0};
    const Rec recent{now - 18'000, Model("unknown"), 1'000'000, 0, 1'000'000, 0};
    add({old, recent});
    set(true, 10, nullptr, "5h");  // unit unset: dollars
    auto limits = measure();
    ASSERT_TRUE(limits && limits->budget);
    // The unknown model gets the fallback prices: a million input at $3 plus a million cache
    // writes at 1.25 × $3, so 3 + 3.75 = 6.75, which is 67.5 percent of $10.
    EXPECT_DOUBLE_EQ(limits->budget->used, 6.75);
    EXPECT_DOUBLE_EQ(limits->budget->w.percent, 67.5);
    EXPECT_EQ(limits->budget->unit, "USD");
    EXPECT_FALSE(limits->budget->w.resets);
    EXPECT_FALSE(limits->budget->length);

    set(true, 10, "usd", "fortnight");  // unknown period: measured like a day, named as given
    limits = measure();
    ASSERT_TRUE(limits && limits->budget);
    EXPECT_EQ(limits->budget->period, "fortnight");
    // Both records lie after the local midnight, so the day window also takes in the older Opus
    // record.
    EXPECT_EQ(limits->budget->w.resets, today + 86'400);
    EXPECT_DOUBLE_EQ(limits->budget->used, 15 + 6.75);  // both replies, Opus 4.1 at $15 a million
}

TEST_F(OwnLimitTest, WeekAndMonthFollowTheCalendar) {
    set(true, 1, "tokens", "week");
    // The week resets at the next Sunday's local midnight, 04:00 UTC under daylight time.
    auto limits = measure();
    ASSERT_TRUE(limits && limits->budget);
    // US weeks start on Sunday: 8 June 2025.
    EXPECT_EQ(limits->budget->w.resets, at("2025-06-15T04:00:00Z"));
    EXPECT_EQ(limits->budget->length, 604'800);

    set(true, 1, "tokens", "month");
    limits = measure();
    ASSERT_TRUE(limits && limits->budget);
    EXPECT_EQ(limits->budget->w.resets, at("2025-07-01T04:00:00Z"));
    EXPECT_EQ(limits->budget->length, 30 * 86'400);

    // November has the change back to standard time: one hour longer.
    limits = OwnLimit::measure(recs, defaults, locale, at("2025-11-15T12:00:00Z"));
    ASSERT_TRUE(limits && limits->budget);
    // The length is measured between local midnights, so the month that ends daylight time is an
    // hour longer.
    EXPECT_EQ(limits->budget->length, 30 * 86'400 + 3600);
}

TEST_F(OwnLimitTest, AMemoGivesExactlyWhatASumFromTheStartGives) {
    const Model models[] = {Model("claude-opus-4-1"), Model("claude-haiku-4-5"), Model("x")};
    int64_t n = 0;
    // Appends count records spaced step seconds from first; counts derive from the running index
    // n, so they vary but repeat exactly, and the model cycles through three.
    const auto more = [&](size_t count, double first, double step) {
        std::vector<Rec> recsToAdd;
        for (size_t i = 0; i < count; ++i, ++n) {
            recsToAdd.push_back(Rec{first + step * static_cast<double>(i), models[n % 3],
                                    n % 1000 * 7 + 1, n % 77 * 13, n % 5 * 1001, n % 11 * 3});
        }
        add(recsToAdd);
    };
    OwnLimit::Memo memo;
    // The sums are compared with EXPECT_EQ on doubles, so a resumed sum must add its records in
    // the same order as a full one.
    const auto same = [&](const char* unit, const char* period, const char* what) {
        set(true, 100, unit, period);
        const auto plain = measure();
        const auto resumed = OwnLimit::measure(recs, defaults, locale, now, &memo);
        ASSERT_TRUE(plain && resumed);
        EXPECT_EQ(plain->budget->used, resumed->budget->used) << what;  // to the last bit
    };
    const double monthStart = at("2025-06-01T04:00:00Z");
    // Over two chunks at one-second steps, starting 1000 seconds before the month, so the memo
    // must skip the first records and cross chunk borders.
    more(2 * RecList::chunkSize + 10, monthStart - 1000, 1.0);  // across the month's start
    same("usd", "month", "first");
    same("usd", "month", "again");
    more(RecList::chunkSize, now - 5000, 0.5);
    same("usd", "month", "appended");
    // Three records of one date just inside the month, sorted in ahead of records the memo has
    // already summed.
    more(3, monthStart + 10, 0);  // older records, merged among those already summed
    same("usd", "month", "merged before the memo's end");
    // A reply's output grew: the record changes where the memo has summed it already.
    const size_t grown = recs.lowerBound(monthStart) + 5;
    Rec bigger = recs[grown];
    bigger.output += 1'000'000;
    recs.update(grown, bigger);
    same("usd", "month", "a summed record grew");
    more(2 * RecList::chunkSize, now - 1000, 0.1);
    same("tokens", "month", "other unit");
    same("tokens", "week", "other period");
    same("usd", "month", "back");
}

// Unset keys give false, 0 and empty text, and the amount prints in its shortest form.
TEST_F(OwnLimitTest, SignatureJoinsTheFourSettings) {
    EXPECT_EQ(OwnLimit::signature(defaults), "false|0||");
    set(true, 2.5, "tokens", "week");
    EXPECT_EQ(OwnLimit::signature(defaults), "true|2.5|tokens|week");
    defaults.set(Keys::ownAmount, 0.1);
    EXPECT_EQ(OwnLimit::signature(defaults), "true|0.1|tokens|week");
}
