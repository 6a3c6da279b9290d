#include "usage/OwnLimit.h"

#include <charconv>

#include "platform/Calendar.h"
#include "platform/Setting.h"
#include "platform/SettingsKeys.h"
#include "platform/Shortest.h"
#include "usage/Pricing.h"

namespace brimwell::usage::OwnLimit {
namespace {

namespace Keys = platform::SettingsKeys;

}  // namespace

std::optional<limits::Limits> measure(const RecList& recs, const platform::Defaults& defaults,
                                      const platform::Locale& locale, double now, Memo* memo) {
    if (!platform::Setting::flag(defaults, Keys::ownOn)) return std::nullopt;
    const double amount = defaults.number(Keys::ownAmount);
    const bool tokens = defaults.text(Keys::ownUnit) == std::optional<std::string>("tokens");
    const double limit = tokens ? amount * 1'000'000 : amount;
    if (!(amount > 0)) return std::nullopt;

    const std::string period = platform::Setting::text(defaults, Keys::ownPeriod);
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

    // The sum runs record by record in date order, in the units of the setting; a memo lets it
    // start where the last measurement left it, at the end of a chunk that has not changed since.
    const size_t from = recs.lowerBound(start);  // no upper bound: later records count too
    int64_t tokenSum = 0;
    double dollarSum = 0;
    Pricing::Cache prices;
    const auto add = [&](size_t begin, size_t end) {
        if (tokens) {
            recs.forEachBetween(
                begin, end, [&](const Rec& r) { tokenSum = saturatingAdd(tokenSum, r.total()); });
        } else {
            recs.forEachBetween(begin, end, [&](const Rec& r) { dollarSum += prices.cost(r); });
        }
    };
    size_t summed = from;
    if (memo && memo->upTo != 0 && memo->start == start && memo->tokens == tokens &&
        memo->from == from && recs.sharesRecords(memo->summed, from, memo->upTo)) {
        summed = memo->upTo;
        tokenSum = memo->tokenSum;
        dollarSum = memo->dollarSum;
    }
    // The memo stops one whole chunk short of the newest records, so that a record merged a
    // little before the newest (as concurrent sessions log them) leaves it valid.
    const size_t kept = recs.size() / RecList::chunkSize;
    const size_t settled = kept > 1 ? (kept - 1) * RecList::chunkSize : 0;
    if (memo && settled > summed) {
        add(summed, settled);
        summed = settled;
        *memo = {start, tokens, from, summed, recs, tokenSum, dollarSum};
    }
    add(summed, recs.size());
    const double used = tokens ? static_cast<double>(tokenSum) : dollarSum;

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
           platform::shortest(defaults.number(Keys::ownAmount)) + "|" +
           defaults.text(Keys::ownUnit).value_or("") + "|" +
           defaults.text(Keys::ownPeriod).value_or("");
}

}  // namespace brimwell::usage::OwnLimit
