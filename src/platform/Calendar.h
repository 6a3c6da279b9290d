#pragma once

#include <memory>

#include <unicode/uversion.h>

#include "platform/Locale.h"

U_NAMESPACE_BEGIN
class Calendar;
U_NAMESPACE_END

namespace brimwell::platform {

// Calendar arithmetic in a locale's calendar and time zone, correct across daylight-saving
// changes. Times are seconds since 1970-01-01 00:00 UTC. Not shared between threads.
class Calendar {
public:
    struct Interval {
        double start;
        double end;  // exclusive
        bool operator==(const Interval&) const = default;
    };

    // The Gregorian date (as in ISO 8601) in this calendar's zone, whatever the locale's calendar.
    struct Date {
        int year;
        int month;  // 1…12
        int day;    // 1…31
        bool operator==(const Date&) const = default;
    };

    explicit Calendar(const Locale& locale);
    ~Calendar();
    Calendar(Calendar&&) noexcept;
    Calendar& operator=(Calendar&&) noexcept;

    double startOfDay(double t) const;
    // The same wall-clock time `days` calendar days later (earlier when negative).
    double addingDays(double t, int days) const;
    Interval day(double t) const;
    Interval week(double t) const;  // starts on the locale's first weekday
    Interval month(double t) const;
    Date date(double t) const;

private:
    std::unique_ptr<icu::Calendar> calendar_;
};

}  // namespace brimwell::platform
