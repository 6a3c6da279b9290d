/*
 * Checks Calendar's local-time arithmetic in New York across the 2024 daylight-saving changes,
 * where 23- and 25-hour days expose any code that steps by fixed 86400-second days instead of by
 * wall-clock dates. Each Calendar takes a Locale of a language-region code and a zone name, and
 * the region decides which weekday starts a week.
 */
#include <gtest/gtest.h>

#include "platform/Calendar.h"

using brimwell::platform::Calendar;
using brimwell::platform::Locale;

namespace {

// New York, around the spring change (2024-03-10 02:00 → 03:00, a 23-hour day) and the autumn
// change (2024-11-03 02:00 → 01:00, a 25-hour day). Times are UTC seconds.
constexpr double mar9 = 1709960400;   // 2024-03-09 00:00 EST
constexpr double mar10 = 1710046800;  // 2024-03-10 00:00 EST
constexpr double mar11 = 1710129600;  // 2024-03-11 00:00 EDT
constexpr double nov3 = 1730606400;   // 2024-11-03 00:00 EDT
constexpr double nov4 = 1730696400;   // 2024-11-04 00:00 EST

}  // namespace

TEST(Calendar, DaysAcrossDaylightSavingChanges) {
    Calendar ny(Locale("en_US", "America/New_York"));
    EXPECT_EQ(ny.startOfDay(mar10 + 12 * 3600), mar10);
    EXPECT_EQ(ny.startOfDay(mar11 - 1), mar10);
    EXPECT_EQ(ny.day(mar10 + 1), (Calendar::Interval{mar10, mar11}));  // 23 hours long
    EXPECT_EQ(ny.day(nov3 + 3600), (Calendar::Interval{nov3, nov4}));  // 25 hours long
    EXPECT_EQ(mar11 - mar10, 23 * 3600);
    EXPECT_EQ(nov4 - nov3, 25 * 3600);
    EXPECT_EQ(ny.addingDays(mar9, 2), mar11);
    EXPECT_EQ(ny.addingDays(mar11, -2), mar9);
    // 13:00 EST on 9 March plus one day is 13:00 EDT on 10 March, only 12 hours after mar10 in UTC
    // seconds, because that night lost an hour.
    EXPECT_EQ(ny.addingDays(mar9 + 13 * 3600, 1), mar10 + 13 * 3600 - 3600);  // 13:00 stays 13:00
}

TEST(Calendar, WeeksStartOnTheLocalesFirstWeekday) {
    // Wednesday 2024-03-13 noon, New York time.
    const double wednesday = mar11 + 2 * 86400 + 12 * 3600;
    Calendar us(Locale("en_US", "America/New_York"));
    Calendar de(Locale("de_DE", "America/New_York"));
    EXPECT_EQ(us.week(wednesday).start, mar10);  // Sunday, across the change
    // The week holds the 23-hour day, so it ends an hour short of seven times 86400 seconds.
    EXPECT_EQ(us.week(wednesday).end, mar10 + 7 * 86400 - 3600);
    EXPECT_EQ(de.week(wednesday).start, mar11);  // Monday
    // Sunday 10 March belongs to the Monday week starting 4 March 00:00 EST; seven 86400-second
    // days before mar11 land an hour early, at 3 March 23:00 EST.
    EXPECT_EQ(de.week(mar10 + 3600).start, mar11 - 7 * 86400 + 3600);
}

TEST(Calendar, Months) {
    Calendar ny(Locale("en_US", "America/New_York"));
    const double mar1 = 1709269200;  // 2024-03-01 00:00 EST
    const double apr1 = 1711944000;  // 2024-04-01 00:00 EDT
    EXPECT_EQ(ny.month(mar11), (Calendar::Interval{mar1, apr1}));
    EXPECT_EQ(ny.month(apr1 - 1).start, mar1);
    EXPECT_EQ(ny.month(apr1).start, apr1);
}

TEST(Calendar, DateIsTheLocalCalendarDate) {
    Calendar ny(Locale("en_US", "America/New_York"));
    EXPECT_EQ(ny.date(mar10), (Calendar::Date{2024, 3, 10}));
    EXPECT_EQ(ny.date(mar11 - 1), (Calendar::Date{2024, 3, 10}));
    EXPECT_EQ(ny.date(nov4 + 5 * 3600 - 1), (Calendar::Date{2024, 11, 4}));  // 4 Nov 23:59:59 UTC-5
    Calendar utc(Locale("en_US", "UTC"));
    EXPECT_EQ(utc.date(nov4), (Calendar::Date{2024, 11, 4}));
    EXPECT_EQ(utc.date(nov4 - 5 * 3600 - 1), (Calendar::Date{2024, 11, 3}));
    Calendar buddhist(Locale("th_TH", "Asia/Bangkok"));  // counts years from 543 BC
    // Still 2024: date() reports Gregorian fields whatever calendar the locale uses.
    EXPECT_EQ(buddhist.date(nov4), (Calendar::Date{2024, 11, 4}));
}
