/*
 * Tests Pace::of, which uses a window's used percentage and the share of its length that has run
 * to project the share at the reset, and the time the limit would be hit when that projection is
 * above 1. It also tests Pace::text, which words the projection in a locale. now is fixed, and two
 * locales cover a 12-hour and a 24-hour clock.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "limits/Pace.h"

using brimwell::limits::Limits;
using brimwell::limits::Pace;
using brimwell::platform::Locale;

namespace {

const Locale us("en_US", "America/New_York");
const Locale de("de_DE", "Europe/Berlin");
constexpr double now = 1716897600;  // Tuesday 2024-05-28 08:00 in New York, 14:00 in Berlin
constexpr double fiveHours = Limits::fiveHourLength;
constexpr double week = Limits::weekLength;

}  // namespace

// The projection is the used fraction divided by the share run. Half a five-hour window with 30 %
// used gives 0.3 / 0.5 = 0.6. limitAt assumes the same rate from the window's start (reset minus
// length): with 65 % used after 9000 s, the limit comes 9000 / 0.65, about 13846 s, after the
// start. At exactly 1.0 this is the reset itself. Below 1 there is no limitAt.
TEST(Pace, ProjectsTheShareAtTheResetFromTheShareOfTheWindowThatHasRun) {
    const struct {
        const char* name;
        Limits::Window w;
        std::optional<double> length;
        std::optional<double> projected;  // nothing: no pace
        std::optional<double> limitAt;
    } cases[] = {
        {"half the window, 30 % used", {30, now + 9000}, fiveHours, 0.6, std::nullopt},
        {"half the window, 65 % used", {65, now + 9000}, fiveHours, 1.3, now - 9000 + 9000 / 0.65},
        {"on the mark", {50, now + 9000}, fiveHours, 1.0, now + 9000},
        {"half a week", {65, now + week / 2}, week, 1.3, now - week / 2 + week / 2 / 0.65},
        {"a tenth has run", {5, now + 16200}, fiveHours, 0.5, std::nullopt},
        {"less than a tenth", {5, now + 16201}, fiveHours, std::nullopt, std::nullopt},
        {"a whole window ahead", {5, now + fiveHours * 2}, fiveHours, std::nullopt, std::nullopt},
        {"nothing used", {0, now + 9000}, fiveHours, std::nullopt, std::nullopt},
        {"below zero", {-3, now + 9000}, fiveHours, std::nullopt, std::nullopt},
        {"not a number", {NAN, now + 9000}, fiveHours, std::nullopt, std::nullopt},
        {"limit reached already", {100, now + 9000}, fiveHours, std::nullopt, std::nullopt},
        {"no reset time", {30, std::nullopt}, fiveHours, std::nullopt, std::nullopt},
        {"reset passed", {30, now - 1}, fiveHours, std::nullopt, std::nullopt},
        {"resets now", {30, now}, fiveHours, std::nullopt, std::nullopt},
        {"a budget without a window length",
         {30, now + 9000},
         std::nullopt,
         std::nullopt,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto pace = Pace::of(c.w, c.length, now);
        // The presence of the pace is checked first, so the dereferences below only run when both
        // values exist.
        ASSERT_EQ(pace.has_value(), c.projected.has_value());
        if (!pace) continue;
        EXPECT_DOUBLE_EQ(pace->projected, *c.projected);
        ASSERT_EQ(pace->limitAt.has_value(), c.limitAt.has_value());
        if (c.limitAt) {
            EXPECT_NEAR(*pace->limitAt, *c.limitAt, 1e-6);
            // The limit is never reached after the reset.
            EXPECT_LE(*pace->limitAt, *c.w.resets);
        }
    }
}

TEST(Pace, SaysTheShareOrWhenTheLimitIsReachedWithTheWeekdayOnAnotherDayAndTheDateBeyondAWeek) {
    const struct {
        Pace pace;
        const Locale& locale;
        const char* text;
    } cases[] = {
        {{0.6, std::nullopt}, us, "on pace for 60%"},
        {{0.995, std::nullopt}, us, "on pace for 100%"},
        {{1.3, now + 4846}, us, "at this pace, limit reached at 9:20\u202fAM"},
        {{1.3, now + 16 * 3600 - 1}, us, "at this pace, limit reached at 11:59\u202fPM"},
        {{1.3, now + 16 * 3600}, us, "at this pace, limit reached at Wed\u00a012:00\u202fAM"},
        {{1.3, now + 2 * 86400 - 3 * 3600},
         us,
         "at this pace, limit reached at Thu\u00a05:00\u202fAM"},
        {{1.3, now + 3600}, de, "at this pace, limit reached at 15:00"},
        {{1.3, now + 86400}, de, "at this pace, limit reached at Mi.,\u00a014:00"},
        // Beyond six days (a monthly budget) the date tells which weekday.
        {{1.3, now + 6 * 86400}, us, "at this pace, limit reached at Mon\u00a08:00\u202fAM"},
        {{1.3, now + 6 * 86400 + 60},
         us,
         "at this pace, limit reached at Mon,\u00a0Jun\u00a03,\u00a08:01\u202fAM"},
        {{1.3, now + 20 * 86400},
         de,
         "at this pace, limit reached at Mo.,\u00a017.\u00a0Juni,\u00a014:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.pace.text(now, c.locale), c.text);
}
