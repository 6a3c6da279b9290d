/*
 * Turns totals, periods and plan limits into ordered JSON, whose keys keep their insertion order,
 * so scripts see the fields in a fixed order. Each limit window and the budget carry a pace worked
 * out by Pace::of at the caller's `now`. An absent optional becomes null rather than a missing
 * key.
 */
#include "service/UsageJson.h"

#include "limits/Pace.h"

namespace brimwell::service::UsageJson {
namespace {

using limits::Limits;
using nlohmann::ordered_json;

ordered_json orNull(const std::optional<double>& value) {
    return value ? ordered_json(*value) : ordered_json(nullptr);
}

// Where the window is heading: the share at the reset (1 is the whole limit) and, from 1 up,
// when the limit is reached; null while there is no pace to tell.
ordered_json paceJson(const Limits::Window& w, std::optional<double> length, double now) {
    const auto pace = limits::Pace::of(w, length, now);
    if (!pace) return nullptr;
    return {{"projected", pace->projected}, {"limitAt", orNull(pace->limitAt)}};
}

ordered_json windowJson(const std::optional<Limits::Window>& w, double length, double now) {
    // A missing window is null rather than an empty object, so its key is still there.
    if (!w) return nullptr;
    return {{"percent", w->percent},
            {"resets", orNull(w->resets)},
            {"pace", paceJson(*w, length, now)}};
}

}  // namespace

ordered_json totals(const usage::Totals& t, double cost) {
    return {{"input", t.input},         {"output", t.output},   {"cacheWrite", t.cacheWrite},
            {"cacheRead", t.cacheRead}, {"replies", t.replies}, {"total", t.total()},
            {"costUSD", cost}};
}

ordered_json periods(const std::vector<UsageSnapshot::Period>& periods) {
    ordered_json out = ordered_json::object();
    // Each period's key becomes an object key; a repeated key would overwrite the earlier entry
    // and keep its position.
    for (const auto& p : periods) out[p.key] = totals(p.totals, p.cost);
    return out;
}

ordered_json limits(const std::optional<Limits>& limits, double now) {
    if (!limits) return nullptr;
    const Limits& l = *limits;
    ordered_json budget = nullptr;
    // The budget carries its own length, which may be absent, so its pace uses that length rather
    // than a fixed window length.
    if (l.budget) {
        const Limits::Budget& b = *l.budget;
        budget = {{"percent", b.w.percent},
                  {"resets", orNull(b.w.resets)},
                  {"used", b.used},
                  {"limit", b.limit},
                  {"period", b.period},
                  {"length", orNull(b.length)},
                  {"unit", b.unit},
                  {"own", b.own},
                  {"pace", paceJson(b.w, b.length, now)}};
    }
    return {{"fiveHour", windowJson(l.fiveHour, Limits::fiveHourLength, now)},
            {"week", windowJson(l.week, Limits::weekLength, now)},
            {"budget", budget},
            {"captured",
             l.captured == limits::distantPast ? ordered_json(nullptr) : ordered_json(l.captured)}};
}

}  // namespace brimwell::service::UsageJson
