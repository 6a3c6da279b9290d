#pragma once

#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "limits/Limits.h"
#include "service/UsageSnapshot.h"

// The usage as JSON for scripts, the same in `--report --json` and `--watch --format json`:
// exact integers, times in seconds since 1970, null for what is absent.
namespace brimwell::service::UsageJson {

// {"input": …, "output": …, "cacheWrite": …, "cacheRead": …, "replies": …, "total": …,
// "costUSD": cost}: one set of totals, wherever scripts read them.
nlohmann::ordered_json totals(const usage::Totals& totals, double cost);

// {"last5Hours": {"input": …, "output": …, "cacheWrite": …, "cacheRead": …, "replies": …,
// "total": …, "costUSD": …}, …}
nlohmann::ordered_json periods(const std::vector<UsageSnapshot::Period>& periods);

// {"fiveHour": …, "week": …, "budget": …, "captured": …}, each window with its share, reset and
// pace at `now`; null without limits.
nlohmann::ordered_json limits(const std::optional<limits::Limits>& limits, double now);

}  // namespace brimwell::service::UsageJson
