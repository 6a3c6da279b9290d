#include "usage/Aggregates.h"

#include <algorithm>

#include "usage/Pricing.h"

namespace brimwell::usage::Aggregates {
namespace {

// Token totals of the records from index `from` on, by the part of a record `of` takes
// (its model or its project), largest first.
template <class Part, class Of>
std::vector<std::pair<Part, int64_t>> sums(const RecList& recs, size_t from, Of of) {
    // A handful of parts at most: a flat list with the last hit remembered beats a hash map.
    std::vector<std::pair<Part, int64_t>> sums;
    size_t last = 0;
    recs.forEachFrom(from, [&](const Rec& r) {
        const Part part = of(r);
        if (last >= sums.size() || !(sums[last].first == part)) {
            last = 0;
            while (last < sums.size() && !(sums[last].first == part)) ++last;
            if (last == sums.size()) sums.emplace_back(part, 0);
        }
        sums[last].second = saturatingAdd(sums[last].second, r.total());
    });
    std::stable_sort(sums.begin(), sums.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    return sums;
}

}  // namespace

Totals totals(const RecList& recs, std::optional<double> since) {
    Totals sum;
    recs.forEachFrom(since ? recs.lowerBound(*since) : 0, [&](const Rec& r) { sum.add(r); });
    return sum;
}

std::vector<std::pair<std::string, int64_t>> byModel(const RecList& recs, double since) {
    const auto models =
        sums<Model>(recs, recs.lowerBound(since), [](const Rec& r) { return r.model; });
    std::vector<std::pair<std::string, int64_t>> result;
    result.reserve(models.size());
    for (const auto& [model, tokens] : models) result.emplace_back(model.name(), tokens);
    return result;
}

std::vector<std::pair<Project, int64_t>> byProject(const RecList& recs, double since) {
    return sums<Project>(recs, recs.lowerBound(since), [](const Rec& r) { return r.project; });
}

double cost(const RecList& recs, std::optional<double> since,
            const std::function<bool(const Rec&)>& which) {
    Pricing::Cache prices;
    double sum = 0;
    recs.forEachFrom(since ? recs.lowerBound(*since) : 0, [&](const Rec& r) {
        if (!which || which(r)) sum += prices.cost(r);
    });
    return sum;
}

std::vector<Day> lastDays(const RecList& recs, int n, const platform::Calendar& calendar,
                          double now) {
    if (n <= 0) return {};
    // starts[i] is the start of bar i; starts[n] the start of tomorrow.
    const double today = calendar.startOfDay(now);
    std::vector<double> starts(static_cast<size_t>(n) + 1);
    for (int i = 0; i <= n; ++i)
        starts[static_cast<size_t>(i)] = calendar.startOfDay(calendar.addingDays(today, i - n + 1));
    std::vector<Day> days(static_cast<size_t>(n));
    for (size_t i = 0; i < days.size(); ++i) days[i].day = starts[i];

    size_t bar = 0;
    const double end = starts.back();
    recs.forEachFrom(recs.lowerBound(starts.front()), [&](const Rec& r) {
        if (r.date >= end) return;
        while (r.date >= starts[bar + 1]) ++bar;  // records come in date order
        days[bar].output = saturatingAdd(days[bar].output, r.output);
        days[bar].total = saturatingAdd(days[bar].total, r.total());
    });
    return days;
}

}  // namespace brimwell::usage::Aggregates
