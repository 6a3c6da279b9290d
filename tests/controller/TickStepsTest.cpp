/*
 * Checks three steps of a controller tick, each fed by hand-built inputs on one fixed clock.
 * Dials::choose turns Settings and a Plan into each dial's percent, blank flag, name and tint.
 * Arrivals notices a dial whose value has just appeared and reports how far its arrival has run.
 * Dials::wave says whether any dial has something that moves and so needs the fast timer.
 */
#include <gtest/gtest.h>

#include "controller/Arrivals.h"
#include "controller/Dials.h"
#include "controller/Plan.h"

namespace brimwell::controller {
namespace {

// A fixed clock, so every window and arrival time below is an offset from one value.
constexpr double now = 1'750'000'000;

// An empty optional leaves that window unset, which is how the "week missing" case gets a blank
// second dial.
limits::Limits reported(std::optional<double> fiveHour, std::optional<double> week) {
    limits::Limits limits;
    if (fiveHour) limits.fiveHour = limits::Limits::Window{*fiveHour, now + 3600};
    if (week) limits.week = limits::Limits::Window{*week, now + 86400};
    return limits;
}

TEST(TickSteps, DialsFollowTheModeTheSwitchesAndWhatThePlanReports) {
    limits::Limits budget;
    // Used only by the "budget alone" case, which expects one dial at 12 named "Today's budget".
    budget.budget = limits::Limits::Budget{{12, std::nullopt}, 1.5, 12, "day", 86400};
    struct Case {
        const char* name;
        std::string mode;
        bool session, week, reverse;
        std::optional<limits::Limits> limits;
        std::vector<std::optional<double>> percents;
        std::vector<bool> blanks;
        std::vector<std::string> names;
    };
    const std::vector<std::string> both{"5 hours", "Week"};
    // In "wisp" mode, reported limits still give no percents but no blanks. With no limits at all
    // ("nothing yet"), both dials are blank. The "fill" case draws a week dial at 25 with neither
    // limits nor a session dial.
    const Case cases[] = {
        {"both reported",
         "claude",
         true,
         true,
         false,
         reported(42, 87),
         {42, 87},
         {false, false},
         both},
        {"week missing",
         "claude",
         true,
         true,
         false,
         reported(42, {}),
         {42, {}},
         {false, true},
         both},
        {"week off", "claude", true, false, false, reported(42, 87), {42}, {false}, {"5 hours"}},
        {"budget alone", "claude", false, true, false, budget, {12}, {false}, {"Today's budget"}},
        {"nothing yet", "claude", true, true, false, {}, {{}, {}}, {true, true}, both},
        {"wisp", "wisp", true, true, false, reported(42, 87), {{}, {}}, {false, false}, both},
        {"fill what's left", "fill", false, true, true, {}, {25}, {false}, {"Week"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings s;
        s.mode = c.mode;
        s.session = c.session;
        s.week = c.week;
        s.reverse = c.reverse;
        const Dials dials = Dials::choose(s, Plan::at(c.limits, now));
        std::vector<std::optional<double>> percents;
        for (const auto& pair : dials.pairs) percents.push_back(pair.percent);
        EXPECT_EQ(percents, c.percents);
        EXPECT_EQ(dials.blanks, c.blanks);
        EXPECT_EQ(dials.names, c.names);
        ASSERT_EQ(dials.tints.size(), dials.pairs.size());
        // Every dial gets a tint slot, and only fill mode fills it.
        for (const auto& tint : dials.tints) EXPECT_EQ(tint.has_value(), c.mode == "fill");
    }
}

TEST(TickSteps, ADialArrivesWhenItsValueAppearsAndStopsAfterItsTime) {
    // The first call only records that nothing is present: an arrival needs a change from absent
    // to present.
    Arrivals arrivals = Arrivals{}.next({false, false}, true, now);
    EXPECT_FALSE(arrivals.any()) << "nothing was there before";
    arrivals = arrivals.next({true, false}, true, now + 1);
    ASSERT_TRUE(arrivals.any());
    // Half of Arrivals::seconds after the value appears, the arrival is half done. Dial 1 never
    // appeared and has no progress.
    const auto halfway = arrivals.progress(2, now + 1 + Arrivals::seconds / 2);
    EXPECT_NEAR(*halfway[0], 0.5, 1e-6);
    EXPECT_FALSE(halfway[1]);
    // Still running 1.7 s after the appearance at now + 1 and over at 1.9 s, so Arrivals::seconds
    // lies between those two for this test to pass.
    EXPECT_TRUE(arrivals.next({true, false}, true, now + 2.7).any());
    EXPECT_FALSE(arrivals.next({true, false}, true, now + 2.9).any());

    // Still dials, or a change in the number of dials, start nothing.
    EXPECT_FALSE(Arrivals{}.next({false}, false, now).next({true}, false, now + 1).any());
    // Going from one dial to two does not count as an appearance, even though both are present.
    EXPECT_FALSE(Arrivals{}.next({false}, true, now).next({true, true}, true, now + 1).any());
}

TEST(TickSteps, OnlyDialsThatCanMoveNeedTheFastTimer) {
    // Builds dials with only percents; their second field is always empty.
    const auto dialsOf = [](std::vector<std::optional<double>> percents) {
        Dials dials;
        for (auto p : percents) dials.pairs.push_back({p, std::nullopt});
        return dials;
    };
    EXPECT_TRUE(dialsOf({std::nullopt}).wave(false)) << "a wisp in an empty dial";
    EXPECT_FALSE(dialsOf({0.0, 0.0}).wave(false)) << "no liquid, no waves";
    EXPECT_TRUE(dialsOf({0.0, 30.0}).wave(false));
    // With the flag set, a full 100 leaves nothing to draw moving.
    EXPECT_FALSE(dialsOf({100.0}).wave(true)) << "nothing left to wave";
}

}  // namespace
}  // namespace brimwell::controller
