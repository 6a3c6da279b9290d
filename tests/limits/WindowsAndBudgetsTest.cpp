/*
 * Tests the Window and Budget members and percentText, which turn Limits data into numbers and
 * text: the current share, the share of a window that has run, reset wording, budget titles and
 * amounts, and whether only a budget is known. Each takes now explicitly. resettingIn builds a 40
 * % window whose reset lies a given number of seconds from the fixed now, so each case is just an
 * offset.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "limits/Limits.h"

using brimwell::limits::Limits;
using brimwell::platform::Locale;

namespace {

const Locale us("en_US", "America/New_York");
const Locale de("de_DE", "Europe/Berlin");
constexpr double now = 1716897600;  // Tuesday 2024-05-28 12:00 UTC, 08:00 in New York

Limits::Window resettingIn(double seconds) {
    return {40, now + seconds};
}

}  // namespace

// The stored percentage holds up to and at the reset instant, and is 0 only once the reset is
// past. Without a reset time it is returned as stored, even above 100.
TEST(Window, CurrentIsZeroOnceTheResetHasPassed) {
    EXPECT_EQ(resettingIn(-1).current(now), 0);
    EXPECT_EQ(resettingIn(0).current(now), 40);
    EXPECT_EQ(resettingIn(60).current(now), 40);
    EXPECT_EQ((Limits::Window{140, std::nullopt}.current(now)), 140);  // old data, not clamped
}

// elapsed is the share of the window that has run, rounded down to a multiple of 1/96, which is
// 187.5 s of a five-hour window. With 8812.5 s left, 9187.5 / 18000 * 96 is exactly 49. With
// 8812.6 s left it is 48.9995, which gives 48. A passed reset, or a reset a whole length or more
// away, gives 0. A missing reset gives nothing.
TEST(Window, ElapsedRunsIn96Steps) {
    const double fiveHours = 18000;
    EXPECT_EQ((Limits::Window{1, std::nullopt}.elapsed(fiveHours, now)), std::nullopt);
    EXPECT_EQ(resettingIn(-1).elapsed(fiveHours, now), 0.0);
    EXPECT_EQ(resettingIn(0).elapsed(fiveHours, now), 0.0);
    EXPECT_EQ(resettingIn(fiveHours).elapsed(fiveHours, now), 0.0);
    EXPECT_EQ(resettingIn(fiveHours * 3).elapsed(fiveHours, now), 0.0);
    EXPECT_EQ(resettingIn(9000).elapsed(fiveHours, now), 0.5);
    EXPECT_EQ(resettingIn(1).elapsed(fiveHours, now), 95.0 / 96);
    EXPECT_EQ(resettingIn(9000 - 187.5).elapsed(fiveHours, now), 49.0 / 96);
    EXPECT_EQ(resettingIn(9000 - 187.4).elapsed(fiveHours, now), 48.0 / 96);
}

// Under 24 hours the text counts hours and whole minutes down, so 7 min 59 s shows as 0h 7m. From
// 24 hours on it names the weekday and the local time. Past resets count back in seconds, minutes
// or hours, then say yesterday, then count days.
TEST(Window, ResetText) {
    const struct {
        double in;
        const char* text;
    } cases[] = {
        {60 * (4 * 60 + 5), "resets in 4h 5m"},
        {7 * 60 + 59, "resets in 0h 7m"},
        {1439 * 60 + 59, "resets in 23h 59m"},
        {1440 * 60, "resets Wed 8:00\u202fAM"},
        {1440 * 60 + 7 * 3600 + 5 * 60, "resets Wed 3:05\u202fPM"},
        {-1, "reset 1 second ago"},
        {-5 * 60, "reset 5 minutes ago"},
        {-20 * 3600, "reset 20 hours ago"},
        {-30 * 3600, "reset yesterday"},
        {-3 * 86400, "reset 3 days ago"},
    };
    for (const auto& c : cases) EXPECT_EQ(resettingIn(c.in).resetText(now, us), c.text) << c.in;
    EXPECT_EQ(resettingIn(2 * 86400).resetText(now, de), "resets Do., 14:00");
    EXPECT_EQ((Limits::Window{1, std::nullopt}.resetText(now, us)), "");
}

// Within six days the weekday names the day; further ahead (a monthly budget) the date comes
// with it, as each locale writes it.
TEST(Window, ResetTextNamesTheDateMoreThanSixDaysAhead) {
    const Locale ja("ja_JP", "Asia/Tokyo");
    const struct {
        const Locale& locale;
        double in;
        const char* text;
    } cases[] = {
        {us, 2 * 86400, "resets Thu 8:00\u202fAM"},
        {us, 6 * 86400, "resets Mon 8:00\u202fAM"},
        {us, 6 * 86400 + 60, "resets Mon, Jun 3, 8:01\u202fAM"},
        {us, 9 * 86400, "resets Thu, Jun 6, 8:00\u202fAM"},
        {de, 2 * 86400, "resets Do., 14:00"},
        {de, 6 * 86400, "resets Mo., 14:00"},
        {de, 9 * 86400, "resets Do., 6. Juni, 14:00"},
        {ja, 2 * 86400, "resets 21:00 (木)"},
        {ja, 6 * 86400, "resets 21:00 (月)"},
        {ja, 9 * 86400, "resets 6月6日(木) 21:00"},
    };
    // The locale id and the number of days go into the failure message, because several cases
    // share a locale.
    for (const auto& c : cases)
        EXPECT_EQ(resettingIn(c.in).resetText(now, c.locale), c.text)
            << c.locale.id() << ", " << c.in / 86400 << " days ahead";
}

TEST(Window, ResetTextBeyondTheCalendarIsEmpty) {
    // Minute counts that leave the 64-bit range (a malformed file) say nothing rather than
    // naming a wrong day.
    EXPECT_EQ(resettingIn(1e300).resetText(now, us), "");
    EXPECT_EQ(resettingIn(-1e300).resetText(now, us), "");
    // A reset at minus infinity must also give empty text.
    EXPECT_EQ((Limits::Window{1, -std::numeric_limits<double>::infinity()}.resetText(now, us)), "");
}

// For the user's own budget, 5h, day and week get their own words, and every other period falls to
// monthly, including "Day", since the match depends on case. Otherwise day, week and month get
// their titles and anything else is just "Budget".
TEST(Budget, Titles) {
    const struct {
        bool own;
        const char* period;
        const char* title;
    } cases[] = {
        {true, "5h", "Your 5-hour limit"},
        {true, "day", "Your daily limit"},
        {true, "week", "Your weekly limit"},
        {true, "month", "Your monthly limit"},
        {true, "Day", "Your monthly limit"},
        {false, "day", "Today's budget"},
        {false, "week", "This week's budget"},
        {false, "month", "This month's budget"},
        {false, "5h", "Budget"},
        {false, "", "Budget"},
    };
    for (const auto& c : cases) {
        Limits::Budget b{{1, std::nullopt}, 0, 0, c.period, std::nullopt, "USD", c.own};
        EXPECT_EQ(b.title(), c.title) << c.own << c.period;
    }
}

// Token amounts are compacted: 1234567 becomes 1.2M and 1500 rounds to 2K, while 999.9 shows as
// 999. Values outside 64 bits are clamped, and NaN counts as 0. A "%" unit gives no amounts.
// Currencies follow the locale, with whole amounts written without decimals, and own budgets are
// prefixed with "about". An unknown unit follows each number.
TEST(Budget, Amounts) {
    const struct {
        double used, limit;
        const char* unit;
        bool own;
        const Locale& locale;
        const char* text;
    } cases[] = {
        {1'234'567, 5'000'000, "tokens", false, us, "1.2M of 5.0M tokens"},
        {999.9, 1500, "tokens", false, us, "999 of 2K tokens"},
        {-1e300, 1e300, "tokens", false, us, "-9223372036854775808 of 9223372036.9B tokens"},
        {std::nan(""), 1, "tokens", false, us, "0 of 1 tokens"},
        {5, 50, "%", false, us, ""},
        {0, 10, "USD", true, us, "about $0 of $10"},
        {1.234, 5, "USD", false, us, "$1.23 of $5"},
        {1.5, 5, "USD", false, us, "$1.50 of $5"},
        {1.5, 1234.5, "EUR", false, de, "1,50\u00a0€ of 1.234,50\u00a0€"},
        {2, 3.5, "x", false, us, "2 x of 3.50 x"},
    };
    for (const auto& c : cases) {
        Limits::Budget b{{1, std::nullopt}, c.used, c.limit, "day", std::nullopt, c.unit, c.own};
        EXPECT_EQ(b.amounts(c.locale), c.text) << c.used << " " << c.unit;
    }
}

// budgetOnly is true only when a budget exists and neither window does.
TEST(Limits, BudgetOnly) {
    Limits::Budget b{{1, std::nullopt}, 0, 0, "", std::nullopt};
    EXPECT_TRUE((Limits{std::nullopt, std::nullopt, b, 0}.budgetOnly()));
    EXPECT_FALSE((Limits{Limits::Window{1, std::nullopt}, std::nullopt, b, 0}.budgetOnly()));
    EXPECT_FALSE((Limits{std::nullopt, Limits::Window{1, std::nullopt}, b, 0}.budgetOnly()));
    EXPECT_FALSE((Limits{std::nullopt, std::nullopt, std::nullopt, 0}.budgetOnly()));
}

// Halves round away from zero in both directions, -0.2 must not show as "-0%", and NaN or
// magnitudes like 1e30 show a dash.
TEST(PercentText, RoundsHalvesAwayFromZero) {
    const struct {
        double percent;
        const char* text;
    } cases[] = {{37.5, "38%"}, {42.4, "42%"}, {0.5, "1%"}, {2.5, "3%"}, {-2.5, "-3%"},
                 {140, "140%"}, {-0.2, "0%"},  {NAN, "—"},  {1e30, "—"}, {-1e30, "—"}};
    for (const auto& c : cases)
        EXPECT_EQ(brimwell::limits::percentText(c.percent), c.text) << c.percent;
}
