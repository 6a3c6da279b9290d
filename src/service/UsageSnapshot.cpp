/*
 * Builds a snapshot of the store. For each period from Periods::all it takes the token totals,
 * plus a cost summed over the records from the period's start, using one price cache shared by all
 * periods.
 */
#include "service/UsageSnapshot.h"

#include "usage/Aggregates.h"
#include "usage/Periods.h"
#include "usage/Pricing.h"

namespace brimwell::service {

std::vector<UsageSnapshot::Period> UsageSnapshot::periodsOf(const usage::RecList& recs,
                                                            const platform::Calendar& calendar,
                                                            double now) {
    std::vector<Period> periods;
    usage::Pricing::Cache prices;
    for (const auto& p : usage::Periods::all(calendar, now)) {
        Period period{std::string(p.key), usage::Aggregates::totals(recs, p.since)};
        // A period without a start sums from the first record; otherwise lowerBound gives the
        // position where the period's records begin.
        recs.forEachFrom(p.since ? recs.lowerBound(*p.since) : 0,
                         [&](const usage::Rec& r) { period.cost += prices.cost(r); });
        periods.push_back(std::move(period));
    }
    return periods;
}

UsageSnapshot UsageSnapshot::of(const usage::Store& store, const platform::Calendar& calendar,
                                double now) {
    return {periodsOf(store.recs(), calendar, now), store.limits(), store.updated(),
            store.fileCount()};
}

// A linear search that returns nullptr when no period has that key.
const UsageSnapshot::Period* UsageSnapshot::period(std::string_view key) const {
    for (const Period& p : periods)
        if (p.key == key) return &p;
    return nullptr;
}

}  // namespace brimwell::service
