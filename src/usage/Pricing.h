#pragma once

#include <array>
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
double cost(const Rec& rec, const Prices& prices);

// Prices each model once: sums over many records price them through one of these.
class Cache {
public:
    double cost(const Rec& rec);

private:
    std::vector<std::pair<Model, Prices>> known_;
    size_t last_ = 0;
};

}  // namespace brimwell::usage::Pricing
