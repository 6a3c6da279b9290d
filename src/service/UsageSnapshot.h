#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "limits/Limits.h"
#include "platform/Calendar.h"
#include "usage/RecList.h"
#include "usage/Store.h"
#include "usage/Totals.h"

namespace brimwell::service {

// The numbers that scripts and status bars read, at one moment: the token totals of the four
// periods with their estimated cost, the plan limits in force, when the logs were last looked
// at and how many session files there are. What depends on the clock alone (a window's pace,
// whether its reset has passed) is worked out by whoever shows it, from the limits.
struct UsageSnapshot {
    struct Period {
        std::string key;  // "last5Hours", "today", "last7Days", "allTime"
        usage::Totals totals;
        double cost = 0;  // estimated, in US dollars
        bool operator==(const Period&) const = default;
    };

    std::vector<Period> periods;
    std::optional<limits::Limits> limits;
    std::optional<double> updated;  // seconds since 1970
    int64_t files = 0;

    bool operator==(const UsageSnapshot&) const = default;

    // The four periods of Periods::all at `now`, in that order.
    static std::vector<Period> periodsOf(const usage::RecList& recs,
                                         const platform::Calendar& calendar, double now);
    // What `store` has published, at `now`.
    static UsageSnapshot of(const usage::Store& store, const platform::Calendar& calendar,
                            double now);

    // The period of `key`, if there is one.
    const Period* period(std::string_view key) const;
};

}  // namespace brimwell::service
