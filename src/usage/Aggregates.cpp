#include "usage/Aggregates.h"

#include <algorithm>

namespace brimwell::usage::Aggregates {
namespace {

std::vector<std::pair<Model, int64_t>> modelSums(const RecList& recs, size_t from) {
    // A handful of models at most: a flat list with the last hit remembered beats a hash map.
    std::vector<std::pair<Model, int64_t>> sums;
    size_t last = 0;
    recs.forEachFrom(from, [&](const Rec& r) {
        if (last >= sums.size() || !(sums[last].first == r.model)) {
            last = 0;
            while (last < sums.size() && !(sums[last].first == r.model)) ++last;
            if (last == sums.size()) sums.emplace_back(r.model, 0);
        }
        sums[last].second = saturatingAdd(sums[last].second, r.total());
    });
    return sums;
}

}  // namespace

Totals totals(const RecList& recs, std::optional<double> since) {
    Totals sum;
    recs.forEachFrom(since ? recs.lowerBound(*since) : 0, [&](const Rec& r) { sum.add(r); });
    return sum;
}

std::vector<std::pair<std::string, int64_t>> byModel(const RecList& recs, double since) {
    auto sums = modelSums(recs, recs.lowerBound(since));
    std::stable_sort(sums.begin(), sums.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<std::pair<std::string, int64_t>> result;
    result.reserve(sums.size());
    for (const auto& [model, tokens] : sums) result.emplace_back(model.name(), tokens);
    return result;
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
