#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "usage/Rec.h"

// Estimated prices of Claude models at Anthropic's list prices, in US dollars per million
// tokens. A model identifier is matched, lowercased, against the table's patterns in order; the
// first pattern it contains wins, so specific patterns stand before general ones.
namespace brimwell::usage::Pricing {

struct Prices {
    double input = 3;
    double output = 15;
    double cacheRead = 0.3;  // cache writes cost 1.25 times the input price
    bool operator==(const Prices&) const = default;
};

struct Row {
    std::string_view pattern;
    Prices prices;
};

extern const std::array<Row, 26> table;

// The prices of the first row whose pattern the lowercased identifier contains, else 3 / 15 / 0.3.
Prices prices(std::string_view model);

// The estimated price of one record in US dollars.
double cost(const Rec& rec);
inline double cost(const Rec& rec, const Prices& p) {
    return (static_cast<double>(rec.input) * p.input +
            static_cast<double>(rec.cacheWrite) * p.input * 1.25 +
            static_cast<double>(rec.cacheRead) * p.cacheRead +
            static_cast<double>(rec.output) * p.output) /
           1'000'000;
}

// Prices each model once: sums over many records price them through one of these. A record's
// model finds its prices in a small table indexed by the model's interned text, so a pass over
// records of a few interleaved models runs without searching.
class Cache {
public:
    double cost(const Rec& rec) {
        const Slot& slot = slots_[slotOf(rec.model)];
        return Pricing::cost(rec, slot.name == &rec.model.name() ? slot.prices : miss(rec.model));
    }

private:
    struct Slot {
        const std::string* name = nullptr;
        Prices prices;
    };
    static size_t slotOf(const Model& model) {
        return (std::hash<Model>()(model) * 0x9E3779B97F4A7C15ull) >> 58;  // 64 slots
    }
    const Prices& miss(const Model& model);

    std::array<Slot, 64> slots_{};
    std::vector<std::pair<Model, Prices>> known_;  // every model met, whichever holds its slot
};

}  // namespace brimwell::usage::Pricing
