/*
 * Checks that Pricing maps a model name to per-million prices for input, output and cache reads,
 * and that cost and its Cache give the same figures.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "usage/Pricing.h"

using namespace brimwell::usage;

TEST(Pricing, FirstMatchingPatternWinsIgnoringCase) {
    const struct {
        const char* model;
        Pricing::Prices prices;
    } cases[] = {
        {"claude-opus-4-1-20250805", {15, 75, 1.5}},
        {"claude-opus-4-5-20251101", {5, 25, 0.5}},
        {"CLAUDE-OPUS-4-5", {5, 25, 0.5}},
        {"claude-3-opus-20240229", {15, 75, 1.5}},
        {"claude-sonnet-4-5-20250929", {3, 15, 0.3}},
        {"claude-sonnet-5-5", {2, 10, 0.1}},
        {"claude-3-5-haiku-20241022", {0.8, 4, 0.08}},
        {"claude-haiku-5-5", {0.1, 0.5, 0.01}},
        {"mythos-5-2-preview", {8, 40, 0.2}},
        {"claude-fable", {10, 50, 1}},
        {"gpt-something", {3, 15, 0.3}},
        {"", {3, 15, 0.3}},
    };
    for (const auto& c : cases) EXPECT_EQ(Pricing::prices(c.model), c.prices) << c.model;
}

TEST(Pricing, CostAddsCacheWritesAtOneAndAQuarterTimesInput) {
    // A million input tokens of an unknown model cost its $3 input price; a million cache writes
    // cost 1.25 times that, $3.75.
    EXPECT_DOUBLE_EQ(Pricing::cost(Rec{0, Model("unknown"), 1'000'000, 0, 0, 0}), 3);
    EXPECT_DOUBLE_EQ(Pricing::cost(Rec{0, Model("unknown"), 0, 0, 1'000'000, 0}), 3.75);
    EXPECT_DOUBLE_EQ(Pricing::cost(Rec{0, Model("claude-opus-4-1"), 1000, 2000, 4000, 8000}),
                     (1000 * 15 + 2000 * 75 + 4000 * 15 * 1.25 + 8000 * 1.5) / 1e6);
    // The Cache must match the uncached cost, also when a model comes back.
    Pricing::Cache cache;
    for (const char* model : {"claude-opus-4-1", "unknown", "claude-opus-4-1", "x-haiku"}) {
        const Rec r{0, Model(model), 123, 456, 789, 1011};
        EXPECT_DOUBLE_EQ(cache.cost(r), Pricing::cost(r)) << model;
    }
}

TEST(Pricing, CacheKeepsManyModelsApart) {
    // More models than the cache has places for, so some must share one; each keeps its prices.
    const char* kinds[] = {"claude-opus-4-1-", "claude-haiku-4-5-", "gpt-", "claude-sonnet-5-"};
    std::vector<Model> models;
    // 300 names over four kinds exceed the cache's places; a second round looks up names already
    // cached.
    for (int i = 0; i < 300; ++i) models.emplace_back(kinds[i % 4] + std::to_string(i));
    Pricing::Cache cache;
    for (int round = 0; round < 2; ++round) {
        for (const Model& model : models) {
            const Rec r{0, model, 1000, 2000, 4000, 8000};
            ASSERT_EQ(cache.cost(r), Pricing::cost(r)) << model.name();
        }
    }
}
