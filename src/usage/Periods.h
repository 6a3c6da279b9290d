#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "platform/Calendar.h"

// The four periods whose totals the panel and the report show, with their start times worked
// out once from one reading of the clock.
namespace brimwell::usage::Periods {

struct Period {
    std::string_view title;       // "Last 5 hours", English: translate it where it shows
    std::string_view key;         // "last5Hours", for machine-readable output
    std::optional<double> since;  // nothing for all time
};

// The start of the calendar day six days before the day of `now`: the last 7 days include today.
double weekStart(const platform::Calendar& calendar, double now);

// Last 5 hours, today, last 7 days and all time, in that order.
std::array<Period, 4> all(const platform::Calendar& calendar, double now);

}  // namespace brimwell::usage::Periods
