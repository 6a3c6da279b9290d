#include "usage/Aggregates.h"

#include <algorithm>

namespace brimwell::usage::Aggregates {
namespace {

// The passes below are written once for two kinds of addition. The fast one adds plainly and
// keeps a bound on the counts it met; only when that bound cannot rule out a sum leaving the
// 64-bit range (negative or gigantic counts) is the pass run again with additions that stop at
// the ends of the range. So the results always equal adding one record at a time with
// saturation (as `Totals::add` does), while ordinary data never pays for it.
struct Plain {
    uint64_t bits = 0;  // every count met, or-ed together: no count is larger
    uint64_t records = 0;

    void note(const Rec& r) {
        bits |= static_cast<uint64_t>(r.input) | static_cast<uint64_t>(r.output) |
                static_cast<uint64_t>(r.cacheWrite) | static_cast<uint64_t>(r.cacheRead);
        ++records;
    }
    int64_t operator()(int64_t a, int64_t b) const {
        return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
    }
    // No count was negative, and four counts per record at the largest stay below 2^63.
    bool exact() const {
        uint64_t bound;
        return (bits >> 63) == 0 && !__builtin_mul_overflow(bits, 4 * records + 1, &bound) &&
               (bound >> 63) == 0;
    }
};

struct Saturating {
    void note(const Rec&) {}
    int64_t operator()(int64_t a, int64_t b) const { return saturatingAdd(a, b); }
};

template <class Add>
int64_t total(const Rec& r, const Add& add) {
    return add(add(r.input, r.output), add(r.cacheWrite, r.cacheRead));
}

template <class Add>
Totals totalsFrom(const RecList& recs, size_t from, Add& add) {
    Totals sum;
    recs.forEachFrom(from, [&](const Rec& r) {
        add.note(r);
        sum.input = add(sum.input, r.input);
        sum.output = add(sum.output, r.output);
        sum.cacheWrite = add(sum.cacheWrite, r.cacheWrite);
        sum.cacheRead = add(sum.cacheRead, r.cacheRead);
        sum.replies = add(sum.replies, 1);
    });
    return sum;
}

template <class Add>
std::vector<std::pair<Model, int64_t>> modelSums(const RecList& recs, size_t from, Add& add) {
    // A handful of models at most: a flat list with the last hit remembered beats a hash map.
    std::vector<std::pair<Model, int64_t>> sums;
    size_t last = 0;
    recs.forEachFrom(from, [&](const Rec& r) {
        add.note(r);
        if (last >= sums.size() || !(sums[last].first == r.model)) {
            last = 0;
            while (last < sums.size() && !(sums[last].first == r.model)) ++last;
            if (last == sums.size()) sums.emplace_back(r.model, 0);
        }
        sums[last].second = add(sums[last].second, total(r, add));
    });
    return sums;
}

template <class Add>
void daySums(const RecList& recs, const std::vector<double>& starts, std::vector<Day>& days,
             Add& add) {
    size_t bar = 0;
    const double end = starts.back();
    recs.forEachFrom(recs.lowerBound(starts.front()), [&](const Rec& r) {
        if (r.date >= end) return;
        add.note(r);
        while (r.date >= starts[bar + 1]) ++bar;  // records come in date order
        days[bar].output = add(days[bar].output, r.output);
        days[bar].total = add(days[bar].total, total(r, add));
    });
}

}  // namespace

Totals totals(const RecList& recs, std::optional<double> since) {
    const size_t from = since ? recs.lowerBound(*since) : 0;
    Plain fast;
    Totals sum = totalsFrom(recs, from, fast);
    if (fast.exact()) return sum;
    Saturating exact;
    return totalsFrom(recs, from, exact);
}

std::vector<std::pair<std::string, int64_t>> byModel(const RecList& recs, double since) {
    const size_t from = recs.lowerBound(since);
    Plain fast;
    auto sums = modelSums(recs, from, fast);
    if (!fast.exact()) {
        Saturating exact;
        sums = modelSums(recs, from, exact);
    }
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

    Plain fast;
    daySums(recs, starts, days, fast);
    if (!fast.exact()) {
        for (Day& day : days) day.output = day.total = 0;
        Saturating exact;
        daySums(recs, starts, days, exact);
    }
    return days;
}

}  // namespace brimwell::usage::Aggregates
