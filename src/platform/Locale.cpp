/*
 * Formats dates, times and numbers for one locale and time zone through ICU. A Locale keeps only
 * the normalized locale name and the zone name; each date method builds a short-lived Icu helper
 * that turns them into an icu::Locale and an owned icu::TimeZone, then formats with a calendar, a
 * generated pattern or a standard style. Date methods take seconds, give ICU milliseconds (times
 * 1000), and return an empty string for a magnitude at or beyond kMaxIcuSeconds; NaN also fails
 * that comparison. Number methods build ICU number formatters from the locale name alone and fall
 * back to plain text or nothing when ICU reports failure.
 */
#include "platform/Locale.h"

#include <unicode/calendar.h>
#include <unicode/currunit.h>
#include <unicode/dtfmtsym.h>
#include <unicode/dtptngen.h>
#include <unicode/numberformatter.h>
#include <unicode/numfmt.h>
#include <unicode/reldatefmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

namespace brimwell::platform {
namespace {

// ICU keeps dates in milliseconds and rejects those it cannot place on a calendar.
constexpr double kMaxIcuSeconds = 1.8e14;  // about 5.7 million years

// toUTF8String appends to `out`, so starting from an empty string gives exactly the converted
// text.
std::string toUtf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// "de_DE.UTF-8@euro" → "de_DE"; the C locale reads as US English without customs.
std::string normalizedId(std::string_view id) {
    // When neither "." nor "@" occurs, find_first_of gives npos and substr keeps the whole id, so
    // "en_US" stays "en_US".
    std::string name(id.substr(0, id.find_first_of(".@")));
    // An id that was only a codeset, such as ".UTF-8", becomes empty here and is treated like "C".
    if (name.empty() || name == "C" || name == "POSIX") return "en_US_POSIX";
    return name;
}

std::string environmentLocale() {
    // POSIX precedence: LC_ALL overrides LC_TIME, which overrides LANG; a variable set to the
    // empty string is skipped as if unset.
    for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
        if (const char* value = std::getenv(name); value && value[0] != '\0') return value;
    }
    // The constructor turns this "C" into en_US_POSIX.
    return "C";
}

std::string environmentZone() {
    // A leading ":" is dropped, and a path is cut after "zoneinfo/" (9 characters), so
    // ":/usr/share/zoneinfo/Europe/Berlin" gives "Europe/Berlin"; any other value is taken as a
    // zone name as it stands.
    if (const char* tz = std::getenv("TZ"); tz && tz[0] != '\0') {
        std::string name(tz[0] == ':' ? tz + 1 : tz);
        if (auto at = name.find("zoneinfo/"); at != std::string::npos) name = name.substr(at + 9);
        return name;
    }
    std::error_code ec;
    // On failure (no such file, not a link) `ec` is set and the result is empty; the zone name is
    // the link target's text after "zoneinfo/".
    auto link = std::filesystem::read_symlink("/etc/localtime", ec).string();
    if (auto at = link.find("zoneinfo/"); !ec && at != std::string::npos)
        return link.substr(at + 9);
    // Only the first whitespace-separated word of the file is read as the zone name.
    std::ifstream timezone("/etc/timezone");
    std::string name;
    if (timezone >> name) return name;
    return "UTC";
}

// The ICU objects for one Locale, built for a single call and dropped with it; `zone` is owned
// here.
struct Icu {
    icu::Locale locale;
    std::unique_ptr<icu::TimeZone> zone;

    explicit Icu(const Locale& l)
        : locale(l.id().c_str()),
          zone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(l.zone()))) {}

    std::unique_ptr<icu::Calendar> calendar() const {
        UErrorCode status = U_ZERO_ERROR;
        // Returns null rather than a half-built calendar when ICU reports failure, so every caller
        // checks for null.
        std::unique_ptr<icu::Calendar> cal(icu::Calendar::createInstance(*zone, locale, status));
        return U_SUCCESS(status) ? std::move(cal) : nullptr;
    }

    std::string format(icu::DateFormat& format, double date) const {
        // Formats are created in ICU's default zone, so the Locale's zone is set on each one
        // before formatting.
        format.setTimeZone(*zone);
        icu::UnicodeString out;
        format.format(date * 1000.0, out);
        return toUtf8(out);
    }

    // The skeleton names fields without order or punctuation; the generator picks the locale's
    // arrangement, and "j" picks the locale's preferred 12- or 24-hour clock.
    std::string pattern(const char* skeleton, double date) const {
        if (!(std::fabs(date) < kMaxIcuSeconds)) return {};
        // Building a pattern generator costs a few hundred microseconds, and the tray's tooltip
        // asks for the same pattern on every tick, so patterns are kept per thread.
        thread_local std::map<std::string, icu::UnicodeString> patterns;
        // The key holds the locale name because one thread may format for several locales; the map
        // is never trimmed and grows by one entry per distinct locale and skeleton.
        const std::string key = std::string(locale.getName()) + "/" + skeleton;
        auto it = patterns.find(key);
        UErrorCode status = U_ZERO_ERROR;
        if (it == patterns.end()) {
            std::unique_ptr<icu::DateTimePatternGenerator> generator(
                icu::DateTimePatternGenerator::createInstance(locale, status));
            // Failures are not cached, so a later call tries the generator again.
            if (U_FAILURE(status)) return {};
            icu::UnicodeString best = generator->getBestPattern(skeleton, status);
            if (U_FAILURE(status)) return {};
            it = patterns.emplace(key, best).first;
        }
        // Only the pattern string is cached; a SimpleDateFormat is still built on each call.
        icu::SimpleDateFormat format(it->second, locale, status);
        if (U_FAILURE(status)) return {};
        // `this->` is needed because the local `format` hides the member function.
        return this->format(format, date);
    }
};

}  // namespace

// An empty zone becomes "UTC"; the id is normalized, so "de_DE.UTF-8" is stored as "de_DE".
Locale::Locale(std::string_view id, std::string_view zone)
    : id_(normalizedId(id)), zone_(zone.empty() ? "UTC" : zone) {
}

Locale Locale::current() {
    return Locale(environmentLocale(), environmentZone());
}

// Sets a calendar to `now`, then asks fieldDifference for each unit from years down and takes the
// first non-zero one; the sign gives the direction. Example: now Tuesday 10:00, date Monday 09:00
// gives 0 years, 0 months, 0 weeks, then -1 day, formatted as yesterday. Equal times leave amount
// 0 in seconds.
std::string Locale::relative(double date, double now) const {
    if (!(std::fabs(date) < kMaxIcuSeconds && std::fabs(now) < kMaxIcuSeconds)) return {};
    Icu icu(*this);
    auto cal = icu.calendar();
    if (!cal) return {};
    UErrorCode status = U_ZERO_ERROR;
    // A failure here is caught by the first fieldDifference, which returns at once and keeps the
    // failed status, so the loop returns empty.
    cal->setTime(now * 1000.0, status);
    // The largest calendar unit in which the two times differ, counted the way a person would:
    // 25 hours ago is "yesterday", not "1 day ago" in hours.
    struct Step {
        UCalendarDateFields field;
        URelativeDateTimeUnit unit;
    };
    static constexpr Step steps[] = {
        {UCAL_YEAR, UDAT_REL_UNIT_YEAR},         {UCAL_MONTH, UDAT_REL_UNIT_MONTH},
        {UCAL_WEEK_OF_YEAR, UDAT_REL_UNIT_WEEK}, {UCAL_DATE, UDAT_REL_UNIT_DAY},
        {UCAL_HOUR_OF_DAY, UDAT_REL_UNIT_HOUR},  {UCAL_MINUTE, UDAT_REL_UNIT_MINUTE},
        {UCAL_SECOND, UDAT_REL_UNIT_SECOND},
    };
    int32_t amount = 0;
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    for (const Step& step : steps) {
        int32_t difference = cal->fieldDifference(date * 1000.0, step.field, status);
        if (U_FAILURE(status)) return {};
        if (difference != 0) {
            amount = difference;
            unit = step.unit;
            break;
        }
    }
    // A null number format lets ICU use the locale's default; the long style spells units out in
    // full.
    icu::RelativeDateTimeFormatter formatter(icu.locale, nullptr, UDAT_STYLE_LONG,
                                             UDISPCTX_CAPITALIZATION_NONE, status);
    icu::UnicodeString out;
    formatter.format(static_cast<double>(amount), unit, out, status);
    return U_SUCCESS(status) ? toUtf8(out) : std::string();
}

std::string Locale::weekdayHourMinute(double date) const {
    // Empty when the date is out of range or any ICU step fails; never throws.
    return Icu(*this).pattern("EEEjmm", date);
}

std::string Locale::weekdayDateHourMinute(double date) const {
    return Icu(*this).pattern("EEEMMMdjmm", date);
}

std::string Locale::shortTime(double date) const {
    if (!(std::fabs(date) < kMaxIcuSeconds)) return {};
    Icu icu(*this);
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, icu.locale));
    return format ? icu.format(*format, date) : std::string();
}

std::string Locale::mediumDate(double date) const {
    if (!(std::fabs(date) < kMaxIcuSeconds)) return {};
    Icu icu(*this);
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, icu.locale));
    return format ? icu.format(*format, date) : std::string();
}

std::string Locale::narrowWeekday(double date) const {
    if (!(std::fabs(date) < kMaxIcuSeconds)) return {};
    Icu icu(*this);
    auto cal = icu.calendar();
    UErrorCode status = U_ZERO_ERROR;
    icu::DateFormatSymbols symbols(icu.locale, status);
    if (!cal || U_FAILURE(status)) return {};
    // The weekday depends on the calendar's zone: near midnight one instant falls on different
    // days in different zones.
    cal->setTime(date * 1000.0, status);
    int32_t weekday = cal->get(UCAL_DAY_OF_WEEK, status);
    int32_t count = 0;
    const icu::UnicodeString* names =
        symbols.getWeekdays(count, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::NARROW);
    // DAY_OF_WEEK runs from 1 (Sunday) to 7, and getWeekdays returns an array indexed the same way
    // with an unused entry 0, so count is 8 and the check keeps the index inside the array.
    if (U_FAILURE(status) || weekday < 1 || weekday >= count) return {};
    return toUtf8(names[weekday]);
}

std::string Locale::currency(double amount, std::string_view code) const {
    using namespace icu::number;
    // Non-finite amounts are not whole, so they get two fraction digits; 5 gives no fraction
    // digits and 5.5 gives "5.50".
    const bool whole = std::isfinite(amount) && amount == std::trunc(amount);
    const Precision precision = whole ? Precision::fixedFraction(0) : Precision::fixedFraction(2);
    UErrorCode status = U_ZERO_ERROR;
    // ICU sets a failure status for a code it cannot use as a currency unit, which sends the call
    // to the fallback below.
    icu::CurrencyUnit unit(icu::UnicodeString::fromUTF8(std::string(code)).getTerminatedBuffer(),
                           status);
    icu::Locale locale(id_.c_str());
    if (U_SUCCESS(status)) {
        auto text = NumberFormatter::withLocale(locale)
                        .unit(unit)
                        .precision(precision)
                        .formatDouble(amount, status)
                        .toString(status);
        if (U_SUCCESS(status)) return toUtf8(text);
    }
    // Reset so that the fallback formatter does not see the earlier failure and return at once.
    status = U_ZERO_ERROR;
    auto text =
        NumberFormatter::withLocale(locale).precision(precision).formatDouble(amount, status);
    // The fallback's own status is not checked; the code is always appended after a space.
    return toUtf8(text.toString(status)) + " " + std::string(code);
}

std::string Locale::wholeNumber(int64_t value) const {
    UErrorCode status = U_ZERO_ERROR;
    auto text = icu::number::NumberFormatter::withLocale(icu::Locale(id_.c_str()))
                    .formatInt(value, status)
                    .toString(status);
    // On failure std::to_string gives the digits without grouping.
    return U_SUCCESS(status) ? toUtf8(text) : std::to_string(value);
}

std::string Locale::decimal(double value) const {
    UErrorCode status = U_ZERO_ERROR;
    auto text = icu::number::NumberFormatter::withLocale(icu::Locale(id_.c_str()))
                    .formatDouble(value, status)
                    .toString(status);
    // On failure std::to_string writes six fraction digits: 1234.5 gives "1234.500000".
    return U_SUCCESS(status) ? toUtf8(text) : std::to_string(value);
}

std::optional<double> Locale::parseDecimal(std::string_view text) const {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(
        icu::NumberFormat::createInstance(icu::Locale(id_.c_str()), status));
    if (U_FAILURE(status) || !format) return std::nullopt;
    const auto input = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    icu::Formattable result;
    icu::ParsePosition position(0);
    // parse stops at the first character it cannot read and leaves `position` there; index 0 means
    // nothing was read.
    format->parse(input, result, position);
    // A prefix that reads as a number is not enough: "1,5x" is no amount.
    if (position.getIndex() == 0 || position.getIndex() != input.length()) return std::nullopt;
    // getDouble also converts a result ICU stored as an integer; a non-numeric result sets a
    // failure status.
    const double value = result.getDouble(status);
    if (U_FAILURE(status) || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace brimwell::platform
