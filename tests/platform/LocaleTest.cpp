/*
 * Checks Locale's formatting of times, whole numbers, money and relative dates for US English and
 * German. It also checks how Locale picks its language and zone from LC_ALL and TZ, and how it
 * parses decimals with each locale's own separators. Each Locale is built from a locale name and a
 * zone name, and id() drops the encoding and modifier from the name.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/Locale.h"

using brimwell::platform::Locale;

namespace {
constexpr double tuesday = 1716897600;  // 2024-05-28 12:00 UTC
}

TEST(Locale, FormatsInUsEnglishAndGerman) {
    const Locale us("en_US.UTF-8", "America/New_York");
    const Locale de("de_DE.UTF-8@euro", "Europe/Berlin");
    EXPECT_EQ(us.id(), "en_US");
    EXPECT_EQ(de.id(), "de_DE");
    // 12:00 UTC is 8:00 in New York and 14:00 in Berlin; the US form puts a narrow no-break space
    // before AM.
    EXPECT_EQ(us.weekdayHourMinute(tuesday), "Tue 8:00\u202fAM");
    EXPECT_EQ(de.weekdayHourMinute(tuesday), "Di., 14:00");
    EXPECT_EQ(us.shortTime(tuesday + 3900), "9:05\u202fAM");
    EXPECT_EQ(de.shortTime(tuesday + 3900), "15:05");
    EXPECT_EQ(us.narrowWeekday(tuesday), "T");
    // One day later is Wednesday, whose German narrow form is M.
    EXPECT_EQ(de.narrowWeekday(tuesday + 86400), "M");
    EXPECT_EQ(us.wholeNumber(1234567), "1,234,567");
    EXPECT_EQ(de.wholeNumber(-1234567), "-1.234.567");
    // Whole amounts drop the cents and fractional ones get two places, so 1.234 rounds to 1.23;
    // each currency keeps its own sign in either locale.
    EXPECT_EQ(us.currency(5, "USD"), "$5");
    EXPECT_EQ(us.currency(1.234, "USD"), "$1.23");
    EXPECT_EQ(us.currency(1.5, "USD"), "$1.50");
    EXPECT_EQ(us.currency(12, "EUR"), "€12");
    EXPECT_EQ(de.currency(1.5, "EUR"), "1,50\u00a0€");
    EXPECT_EQ(de.currency(3, "USD"), "3\u00a0$");
}

TEST(Locale, RelativeUsesNamedFormsAndWideUnits) {
    const Locale us("en_US", "America/New_York");
    const Locale de("de_DE", "Europe/Berlin");
    EXPECT_EQ(us.relative(tuesday - 300, tuesday), "5 minutes ago");
    EXPECT_EQ(us.relative(tuesday - 2 * 3600, tuesday), "2 hours ago");
    EXPECT_EQ(us.relative(tuesday - 86400, tuesday), "yesterday");
    EXPECT_EQ(us.relative(tuesday - 14 * 86400, tuesday), "2 weeks ago");
    EXPECT_EQ(us.relative(tuesday + 86400, tuesday), "tomorrow");
    EXPECT_EQ(de.relative(tuesday - 86400, tuesday), "gestern");
    EXPECT_EQ(de.relative(tuesday - 300, tuesday), "vor 5 Minuten");
}

TEST(Locale, ComesFromTheEnvironment) {
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    setenv("TZ", ":Europe/Berlin", 1);
    Locale current = Locale::current();
    EXPECT_EQ(current.id(), "de_DE");
    EXPECT_EQ(current.zone(), "Europe/Berlin");
    // The C locale maps to en_US_POSIX, and a TZ given as a path into the zoneinfo folder yields
    // the zone name after that folder, just as a leading colon is dropped above.
    setenv("LC_ALL", "C", 1);
    setenv("TZ", "/usr/share/zoneinfo/Asia/Tokyo", 1);
    current = Locale::current();
    EXPECT_EQ(current.id(), "en_US_POSIX");
    EXPECT_EQ(current.zone(), "Asia/Tokyo");
    unsetenv("LC_ALL");
    setenv("TZ", "America/New_York", 1);
}

TEST(Locale, DecimalsRoundTripInTheLocalesOwnSigns) {
    const Locale us("en_US", "America/New_York");
    const Locale de("de_DE", "Europe/Berlin");
    EXPECT_EQ(us.decimal(12.5), "12.5");
    EXPECT_EQ(de.decimal(12.5), "12,5");
    EXPECT_EQ(de.decimal(1234.25), "1.234,25");
    EXPECT_EQ(de.decimal(10), "10");
    const struct {
        const Locale& locale;
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {de, "7,25", 7.25},          {de, "1.234,5", 1234.5}, {de, "1234,5", 1234.5},
        {us, "7.25", 7.25},          {us, "1,234.5", 1234.5}, {de, "-3", -3.0},
        {de, "1,5x", std::nullopt},  {de, "", std::nullopt},  {us, "abc", std::nullopt},
        {us, "1e999", std::nullopt},
    };
    // A trailing letter, an empty text or an out-of-range value such as 1e999 gives nullopt
    // instead of a partial or infinite number, and the German thousands dot may be left out.
    for (const auto& c : cases) EXPECT_EQ(c.locale.parseDecimal(c.text), c.value) << c.text;
}
