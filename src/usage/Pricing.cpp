/*
 * Finds a model's prices by searching the ordered pattern table for a substring, and caches them
 * per model for sums over many records.
 */
#include "usage/Pricing.h"

#include <algorithm>
#include <string>

namespace brimwell::usage::Pricing {

// Order decides the match: "opus-4-5" contains "opus-4", so it must stand first, or an opus-4-5
// identifier would take the opus-4 row.
const std::array<Row, 26> table{{
    {"fable-5-2", {8, 40, 0.2}},  {"mythos-5-2", {8, 40, 0.2}},  {"fable-5", {10, 50, 1}},
    {"mythos-5", {10, 50, 1}},    {"opus-5-5", {4, 20, 0.2}},    {"opus-5", {5, 25, 0.5}},
    {"opus-4-8", {5, 25, 0.5}},   {"opus-4-7", {5, 25, 0.5}},    {"opus-4-6", {5, 25, 0.5}},
    {"opus-4-5", {5, 25, 0.5}},   {"opus-4", {15, 75, 1.5}},     {"3-opus", {15, 75, 1.5}},
    {"sonnet-5-5", {2, 10, 0.1}}, {"sonnet-5", {2, 10, 0.2}},    {"sonnet-4", {3, 15, 0.3}},
    {"3-7-sonnet", {3, 15, 0.3}}, {"3-5-sonnet", {3, 15, 0.3}},  {"haiku-5-5", {0.1, 0.5, 0.01}},
    {"haiku-4-5", {1, 5, 0.1}},   {"3-5-haiku", {0.8, 4, 0.08}}, {"3-haiku", {0.25, 1.25, 0.03}},
    {"fable", {10, 50, 1}},       {"mythos", {10, 50, 1}},       {"opus", {5, 25, 0.5}},
    {"sonnet", {3, 15, 0.3}},     {"haiku", {1, 5, 0.1}},
}};

Prices prices(std::string_view model) {
    std::string lower(model);
    for (char& c : lower) {
        // Only ASCII letters are lowered, which is enough for "Claude-Opus-4" to match "opus-4".
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    for (const Row& row : table) {
        if (lower.find(row.pattern) != std::string::npos) return row.prices;
    }
    return {};
}

double cost(const Rec& rec) {
    return cost(rec, prices(rec.model.name()));
}

// On a slot miss, known_ is searched first, so each model is priced by pattern only once, even
// when two models keep taking the same slot from each other.
const Prices& Cache::miss(const Model& model) {
    auto known = std::find_if(known_.begin(), known_.end(),
                              [&](const auto& entry) { return entry.first == model; });
    if (known == known_.end()) known = known_.emplace(known_.end(), model, prices(model.name()));
    Slot& slot = slots_[slotOf(model)];
    // The slot is keyed by the interned text's address, which stays valid for the whole process.
    slot = {&model.name(), known->second};
    return slot.prices;
}

}  // namespace brimwell::usage::Pricing
