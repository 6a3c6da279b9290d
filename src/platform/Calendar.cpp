/*
 * Wraps one ICU calendar, built for the locale's zone and calendar system, and answers day, week
 * and month bounds and Gregorian dates from it. Each query first sets that one calendar's time and
 * then moves it, so a result never depends on earlier calls, but two calls must not overlap.
 * Interval ends are found by stepping forward and snapping with startOfDay. Times cross into ICU
 * as milliseconds, hence the factors of 1000.
 */
#include "platform/Calendar.h"

#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/timezone.h>

namespace brimwell::platform {

Calendar::Calendar(const Locale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    // ICU's createInstance takes the zone by reference and keeps its own copy, so this one is
    // freed when the constructor ends.
    std::unique_ptr<icu::TimeZone> zone(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(locale.zone())));
    calendar_.reset(icu::Calendar::createInstance(*zone, icu::Locale(locale.id().c_str()), status));
    if (U_FAILURE(status)) calendar_.reset(icu::Calendar::createInstance(status));
}

Calendar::~Calendar() = default;
Calendar::Calendar(Calendar&&) noexcept = default;
Calendar& Calendar::operator=(Calendar&&) noexcept = default;

double Calendar::startOfDay(double t) const {
    UErrorCode status = U_ZERO_ERROR;
    calendar_->setTime(t * 1000.0, status);
    // Setting the wall clock to midnight lands on the first instant of the day, also where a
    // daylight-saving change skips midnight itself.
    calendar_->set(UCAL_HOUR_OF_DAY, 0);
    calendar_->set(UCAL_MINUTE, 0);
    calendar_->set(UCAL_SECOND, 0);
    calendar_->set(UCAL_MILLISECOND, 0);
    return calendar_->getTime(status) / 1000.0;
}

double Calendar::addingDays(double t, int days) const {
    UErrorCode status = U_ZERO_ERROR;
    calendar_->setTime(t * 1000.0, status);
    // Adding to the date field keeps the wall-clock time, so noon the day before a spring-forward
    // change plus one day is noon again, only 23 hours later.
    calendar_->add(UCAL_DATE, days, status);
    return calendar_->getTime(status) / 1000.0;
}

Calendar::Interval Calendar::day(double t) const {
    double start = startOfDay(t);
    // The end is the next day's start, snapped again, so a 23- or 25-hour day still ends exactly
    // where the next one begins.
    return {start, startOfDay(addingDays(start, 1))};
}

Calendar::Interval Calendar::week(double t) const {
    UErrorCode status = U_ZERO_ERROR;
    double start = startOfDay(t);
    calendar_->setTime(start * 1000.0, status);
    // Days since the week's first day: Thursday (5) with Monday first (2) gives (5-2+7)%7 = 3, and
    // Sunday (1) gives 6; the +7 keeps the result from going negative.
    int back =
        (calendar_->get(UCAL_DAY_OF_WEEK, status) - calendar_->getFirstDayOfWeek(status) + 7) % 7;
    start = startOfDay(addingDays(start, -back));
    return {start, startOfDay(addingDays(start, 7))};
}

Calendar::Interval Calendar::month(double t) const {
    UErrorCode status = U_ZERO_ERROR;
    double start = startOfDay(t);
    calendar_->setTime(start * 1000.0, status);
    calendar_->set(UCAL_DATE, 1);
    start = startOfDay(calendar_->getTime(status) / 1000.0);
    calendar_->setTime(start * 1000.0, status);
    // One month after the 1st is the next month's 1st, whose start is the exclusive end.
    calendar_->add(UCAL_MONTH, 1, status);
    return {start, startOfDay(calendar_->getTime(status) / 1000.0)};
}

Calendar::Date Calendar::date(double t) const {
    UErrorCode status = U_ZERO_ERROR;
    // A separate Gregorian calendar in the same zone gives Gregorian year, month and day even when
    // the locale's calendar is another system. UCAL_MONTH counts from 0, hence the +1.
    icu::GregorianCalendar gregorian(calendar_->getTimeZone(), status);
    gregorian.setTime(t * 1000.0, status);
    return {gregorian.get(UCAL_EXTENDED_YEAR, status), gregorian.get(UCAL_MONTH, status) + 1,
            gregorian.get(UCAL_DATE, status)};
}

}  // namespace brimwell::platform
