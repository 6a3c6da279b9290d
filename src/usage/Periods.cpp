/*
 * Works out where each reported period starts from one reading of the clock: 18,000 seconds (five
 * hours) back, the day's start, and the start of the day six days earlier.
 */
#include "usage/Periods.h"

#include "platform/Translate.h"

namespace brimwell::usage::Periods {

double weekStart(const platform::Calendar& calendar, double now) {
    // The outer startOfDay puts the result on the start of that earlier day, whatever time of day
    // addingDays returns.
    return calendar.startOfDay(calendar.addingDays(calendar.startOfDay(now), -6));
}

std::array<Period, 4> all(const platform::Calendar& calendar, double now) {
    return {{{platform::translatable("Last 5 hours"), "last5Hours", now - 18'000},
             {platform::translatable("Today"), "today", calendar.startOfDay(now)},
             {platform::translatable("Last 7 days"), "last7Days", weekStart(calendar, now)},
             {platform::translatable("All time"), "allTime", std::nullopt}}};
}

}  // namespace brimwell::usage::Periods
