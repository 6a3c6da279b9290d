#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Calendar.h"
#include "usage/RecList.h"
#include "usage/Totals.h"

// The sums the tray and the panel show, each one pass over the records. The records are
// sorted by date, so a pass starts at the first record of its period (found by bisection)
// instead of testing every record; calendar work happens once per call, never per record.
namespace brimwell::usage::Aggregates {

// One bar of the per-day chart.
struct Day {
    double day = 0;  // the start of the calendar day
    int64_t output = 0;
    int64_t total = 0;
    bool operator==(const Day&) const = default;
};

// Records dated at or after `since` (all records when absent).
Totals totals(const RecList& recs, std::optional<double> since);

// Token totals per logged model text since `since`, largest first.
std::vector<std::pair<std::string, int64_t>> byModel(const RecList& recs, double since);

// Token totals per project since `since`, largest first.
std::vector<std::pair<Project, int64_t>> byProject(const RecList& recs, double since);

// The estimated price in US dollars of the records dated at or after `since` (all when absent)
// that `which` accepts (all without it).
double cost(const RecList& recs, std::optional<double> since,
            const std::function<bool(const Rec&)>& which = {});

// The last `n` calendar days of `calendar`, oldest first, ending with the day of `now`.
// Records after the end of that day fall on no bar. Empty for n ≤ 0.
std::vector<Day> lastDays(const RecList& recs, int n, const platform::Calendar& calendar,
                          double now);

}  // namespace brimwell::usage::Aggregates
