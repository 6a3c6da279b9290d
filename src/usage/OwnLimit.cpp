#include "usage/OwnLimit.h"

#include <charconv>

#include "platform/Calendar.h"
#include "platform/SettingsKeys.h"
#include "usage/Pricing.h"

namespace brimwell::usage::OwnLimit {
namespace {

namespace Keys = platform::SettingsKeys;

std::string shortest(double value) {
    char buffer[32];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

}  // namespace

std::optional<limits::Limits> measure(const RecList& recs, const platform::Defaults& defaults,
                                      const platform::Locale& locale, double now) {
    if (!defaults.boolean(Keys::ownOn)) return std::nullopt;
    const double amount = defaults.number(Keys::ownAmount);
    const bool tokens = defaults.text(Keys::ownUnit) == std::optional<std::string>("tokens");
    const double limit = tokens ? amount * 1'000'000 : amount;
    if (!(amount > 0)) return std::nullopt;

    const std::string period = defaults.text(Keys::ownPeriod).value_or("day");
    double start;
    std::optional<double> resets, length;
    if (period == "5h") {
        start = now - 18'000;
    } else {
        const platform::Calendar calendar(locale);
        const auto interval = period == "week"    ? calendar.week(now)
                              : period == "month" ? calendar.month(now)
                                                  : calendar.day(now);
        start = interval.start;
        resets = interval.end;
        length = interval.end - interval.start;
    }

    double used = 0;
    const size_t from = recs.lowerBound(start);  // no upper bound: later records count too
    if (tokens) {
        int64_t sum = 0;
        recs.forEachFrom(from, [&](const Rec& r) { sum = saturatingAdd(sum, r.total()); });
        used = static_cast<double>(sum);
    } else {
        Pricing::Cache prices;
        recs.forEachFrom(from, [&](const Rec& r) { used += prices.cost(r); });
    }

    limits::Limits::Budget budget;
    budget.w = {used * 100 / limit, resets};
    budget.used = used;
    budget.limit = limit;
    budget.period = period;
    budget.length = length;
    budget.unit = tokens ? "tokens" : "USD";
    budget.own = true;
    limits::Limits result;
    result.budget = budget;
    return result;
}

std::string signature(const platform::Defaults& defaults) {
    return std::string(defaults.boolean(Keys::ownOn) ? "true" : "false") + "|" +
           shortest(defaults.number(Keys::ownAmount)) + "|" +
           defaults.text(Keys::ownUnit).value_or("") + "|" +
           defaults.text(Keys::ownPeriod).value_or("");
}

}  // namespace brimwell::usage::OwnLimit
