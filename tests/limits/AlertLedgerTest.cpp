/*
 * Tests AlertLedger. Given each look at the limits, a threshold, the time and a locale, it returns
 * the alerts that are due and remembers per limit what it has told. The helper run feeds steps in
 * order and then asks again at the same moment, expecting nothing, so each alert is told only
 * once. The cases cover windows rising and resetting, restarts through json and parse, reset times
 * that wobble or move, clocks set back, how windows and budgets are named, translation, limits
 * without a reset time, and the saved file with its size limit.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "limits/AlertLedger.h"
#include "platform/AtomicFile.h"
#include "support/PseudoLocale.h"
#include "support/TempHome.h"

using brimwell::limits::AlertLedger;
using brimwell::limits::Limits;
using brimwell::platform::Locale;
// What the user reads of an alert.
struct Text {
    std::string summary, body;
    // The defaulted equality lets EXPECT_EQ compare whole vectors of texts, and PrintTo makes
    // gtest print failures as quoted summary and body.
    bool operator==(const Text&) const = default;
};
using Alerts = std::vector<Text>;

void PrintTo(const Text& text, std::ostream* out) {
    *out << '"' << text.summary << "\" \"" << text.body << '"';
}

namespace {

// The US locale and New York zone fix the formatting, including the 12-hour clock with a narrow
// no-break space before "AM".
const Locale us("en_US", "America/New_York");
constexpr double start = 1716897600;  // Tuesday 2024-05-28 08:00 in New York
// The window ends five hours after start, so a check one hour in reads "Resets in 4h 0m".
constexpr double resets = start + 5 * 3600;

// Only the five-hour window is set; every other limit stays at its default.
Limits fiveHour(double percent, std::optional<double> at = resets) {
    Limits l;
    l.fiveHour = Limits::Window{percent, at};
    return l;
}

Limits budget(double percent, std::optional<double> at, bool own, const char* period) {
    Limits l;
    // The percent and reset go into the budget's window. The period names it ("day" or "5h"), and
    // own chooses between "Your daily limit" and "Today's budget" wording in the tests below.
    l.budget = Limits::Budget{{percent, at}, 0, 0, period, std::nullopt, "USD", own};
    return l;
}

// One look at the limits: what they say, when, and the alerts it should give.
struct Step {
    std::optional<Limits> limits;
    double now;
    Alerts alerts;
    // Each step uses 80 % unless it says otherwise.
    double threshold = 80;
};

// The alerts' texts, what the user reads.
Alerts texts(const std::vector<AlertLedger::Alert>& alerts) {
    Alerts shown;
    for (const auto& alert : alerts) shown.push_back({alert.summary, alert.body});
    return shown;
}

void run(AlertLedger& ledger, const std::vector<Step>& steps) {
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        EXPECT_EQ(texts(ledger.advance(s.limits, s.threshold, s.now, us)), s.alerts)
            << "step " << i;
        // Asking again at once tells nothing more.
        EXPECT_EQ(texts(ledger.advance(s.limits, s.threshold, s.now, us)), Alerts{})
            << "step " << i;
    }
}

}  // namespace

// 70 % is below 80 and tells nothing. 85 % at 3:45 in has 1h 15m left. 95 % is the same step
// already told. 101 % tells "reached" with 30m left. One second past the reset, the window counts
// as reset even though 101 % is still reported.
TEST(AlertLedger, AWindowRisingToItsLimitAndResettingIsToldEachStepOnce) {
    AlertLedger ledger;
    run(ledger, {
                    {fiveHour(70), start + 3600, {}},
                    {fiveHour(85),
                     start + 3 * 3600 + 45 * 60,
                     {{"5-hour limit at 85%", "Resets in 1h 15m"}}},
                    {fiveHour(95), start + 4 * 3600, {}},
                    {fiveHour(101),
                     start + 4 * 3600 + 1800,
                     {{"5-hour limit reached", "Resets in 0h 30m"}}},
                    // The reset passes while the file still holds the old window.
                    {fiveHour(101), resets + 1, {{"Your 5-hour window has reset", ""}}},
                    // The next window is reported, and it goes on from there.
                    {fiveHour(10, resets + 5 * 3600), resets + 600, {}},
                    {fiveHour(82, resets + 5 * 3600),
                     resets + 3600,
                     {{"5-hour limit at 82%", "Resets in 4h 0m"}}},
                });
}

TEST(AlertLedger, KeepsItsWordAcrossRestartsAndTellsWhatHappenedMeanwhile) {
    AlertLedger ledger;
    run(ledger, {{fiveHour(85), start + 3600, {{"5-hour limit at 85%", "Resets in 4h 0m"}}}});
    // A restart: the ledger comes back from its text.
    ledger = AlertLedger::parse(ledger.json());
    run(ledger,
        {
            {fiveHour(85), start + 3700, {}},
            // Crossed while the program was not running.
            {fiveHour(101), start + 4 * 3600, {{"5-hour limit reached", "Resets in 1h 0m"}}},
        });
    ledger = AlertLedger::parse(ledger.json());
    // Reset while it was not running, and the next window reported since.
    run(ledger,
        {{fiveHour(30, resets + 5 * 3600), resets + 3600, {{"Your 5-hour window has reset", ""}}}});
    // A first start with a window already past the threshold tells it.
    AlertLedger fresh;
    // A fresh ledger has told nothing, so a window already at 90 % is told on the first look.
    run(fresh, {{fiveHour(90), start + 3600, {{"5-hour limit at 90%", "Resets in 4h 0m"}}}});
}

// Going from 70 % to 100 % tells only "reached", not the threshold step below it. Then the
// threshold moves: 60 % against 50 is told, 80 % against 90 is not, 92 % against 90 is a new step,
// and 95 % against a threshold of 75 (below the 90 already told) is not.
TEST(AlertLedger, TellsOnlyTheHighestStepCrossedAndFollowsTheThreshold) {
    AlertLedger ledger;
    run(ledger, {
                    // From below the threshold straight over the limit: only "reached".
                    {fiveHour(70), start + 3600, {}},
                    {fiveHour(100), start + 7200, {{"5-hour limit reached", "Resets in 3h 0m"}}},
                });
    AlertLedger moved;
    run(moved, {
                   {fiveHour(60), start + 3600, {{"5-hour limit at 60%", "Resets in 4h 0m"}}, 50},
                   // A higher threshold is a new step; a lower one than told is not.
                   {fiveHour(80), start + 3700, {}, 90},
                   {fiveHour(92), start + 3800, {{"5-hour limit at 92%", "Resets in 3h 56m"}}, 90},
                   {fiveHour(95), start + 3900, {}, 75},
               });
}

// Reset times 1 second later or 59 seconds earlier are treated as the same period, so "reached" is
// not repeated.
TEST(AlertLedger, AReportedResetTimeThatWobblesIsTheSamePeriod) {
    AlertLedger ledger;
    run(ledger, {
                    {fiveHour(100), start + 3600, {{"5-hour limit reached", "Resets in 4h 0m"}}},
                    {fiveHour(100, resets + 1), start + 3700, {}},
                    {fiveHour(100, resets - 59), start + 3800, {}},
                });
}

TEST(AlertLedger, AResetTimeThatMovesOrAClockSetBackRepeatsNothingAndClaimsNoReset) {
    // later is two hours after the true reset.
    const double later = resets + 2 * 3600;  // a reset time reported two hours off
    const Alerts at85{{"5-hour limit at 85%", "Resets in 4h 0m"}};
    const Alerts reached{{"5-hour limit reached", "Resets in 4h 0m"}};
    const Alerts reset{{"Your 5-hour window has reset", ""}};
    // Each row: the share and reset time reported at a time, and what is told.
    struct Report {
        double percent;
        double resets;
        double now;
        Alerts alerts;
    };
    const struct {
        const char* what;
        std::vector<Report> reports;
    } cases[] = {
        {"flipping by two hours and back at 85%",
         {{85, resets, start + 3600, at85},
          {85, later, start + 3660, {}},
          {85, resets, start + 3720, {}},
          {85, later, start + 3780, {}},
          {85, resets, start + 3840, {}},
          {85, later, start + 3900, {}},
          {85, resets, start + 3960, {}}}},
        {"flipping at 100%, then the reset passing",
         {{100, resets, start + 3600, reached},
          {100, later, start + 3660, {}},
          {100, resets, start + 3720, {}},
          {100, later, start + 3780, {}},
          {100, resets, start + 3840, {}},
          {100, later, resets + 60, {}},  // reported as not reset yet
          {100, resets, resets + 120, reset},
          {5, resets + 5 * 3600, resets + 180, {}}}},
        {"moved later while the window runs on",
         {{85, resets, start + 3600, at85},
          {86, later, resets + 600, {}},
          {86, later, later + 60, {}},  // reset by the clock, told nothing
          {90, later + 5 * 3600, later + 3600, {{"5-hour limit at 90%", "Resets in 4h 0m"}}}}},
        {"moved earlier, then back",
         {{85, resets, start + 3600, at85},
          {85, start + 7200, start + 7260, {}},  // as if reset
          {85, resets, start + 7320, {}}}},
        {"the clock set past the reset and back, at 85%",
         {{85, resets, start + 3600, at85},
          {85, resets, resets + 3600, {}},
          {85, resets, start + 3660, {}},
          {85, resets, start + 3720, {}}}},
        {"the clock set past the reset and back, at 100%",
         {{100, resets, start + 3600, reached},
          {100, resets, resets + 3600, reset},  // the clock's word is all there is
          {100, resets, start + 3660, {}},
          {100, resets, start + 3720, {}}}},
    };
    // Each case starts a fresh ledger and feeds its reports in order.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AlertLedger ledger;
        for (size_t i = 0; i < c.reports.size(); ++i) {
            const Report& r = c.reports[i];
            // Every report is checked on a ledger that has just been rebuilt from its own text, so
            // nothing rests on state that lives only in memory.
            ledger = AlertLedger::parse(ledger.json());  // and every step survives a restart
            EXPECT_EQ(texts(ledger.advance(fiveHour(r.percent, r.resets), 80, r.now, us)), r.alerts)
                << "report " << i;
        }
    }
}

TEST(AlertLedger, WindowsAndBudgetsAreNamedAsThePanelNamesThem) {
    Limits both = fiveHour(50);
    both.week = Limits::Window{85, start + 2 * 86400 + 3600};
    AlertLedger ledger;
    // The week resets two days and one hour after Tuesday 8:00, which is Thursday 9:00 in New
    // York.
    run(ledger, {{both, start, {{"Weekly limit at 85%", "Resets Thu 9:00\u202fAM"}}}});

    // 1716955200 − start = 57,600 seconds, or 16 hours, hence "Resets in 16h 0m".
    const double midnight = 1716955200;  // the start of Wednesday in New York
    AlertLedger own;
    run(own, {
                 {budget(85, midnight, true, "day"),
                  start,
                  {{"Your daily limit at 85%", "Resets in 16h 0m"}}},
                 {budget(100, midnight, true, "day"),
                  start + 3600,
                  {{"Your daily limit reached", "Resets in 15h 0m"}}},
                 {budget(0, midnight + 86400, true, "day"),
                  midnight + 60,
                  {{"Your daily limit has reset", ""}}},
             });
    AlertLedger reported;
    run(reported, {
                      {budget(100, midnight, false, "day"),
                       start,
                       {{"Today's budget reached", "Resets in 16h 0m"}}},
                      {budget(1, midnight + 86400, false, "day"),
                       midnight + 60,
                       {{"Your budget has reset", ""}}},
                  });
    // Windows reported beside a budget are what shows, and what is told.
    Limits windowsAndBudget = budget(99, midnight, false, "day");
    windowsAndBudget.fiveHour = Limits::Window{10, resets};
    AlertLedger shown;
    // With a five-hour window reported beside it, the 99 % budget is not told, and the 10 % window
    // is below the threshold. An absent look tells nothing either.
    run(shown, {{windowsAndBudget, start, {}}, {std::nullopt, start, {}}});
}

TEST(AlertLedger, WhatTheAlertsSayIsInTheUsersLanguage) {
    // Under the pseudo-locale every translated string is wrapped in ⟦ ⟧. Nested brackets show a
    // limit's name translated on its own and then put into the summary.
    const brimwell::test::PseudoLocale pseudo;
    const struct {
        const char* what;
        Limits (*limits)(double percent, double resets);
        std::vector<std::string> summaries;  // at 85%, reached, reset
    } cases[] = {
        {"the 5-hour window",
         [](double percent, double at) { return fiveHour(percent, at); },
         {"⟦5-hour limit at 85%⟧", "⟦5-hour limit reached⟧", "⟦Your 5-hour window has reset⟧"}},
        {"the week",
         [](double percent, double at) {
             Limits l;
             l.week = Limits::Window{percent, at};
             return l;
         },
         {"⟦Weekly limit at 85%⟧", "⟦Weekly limit reached⟧", "⟦Your weekly window has reset⟧"}},
        {"an own limit",
         [](double percent, double at) { return budget(percent, at, true, "day"); },
         {"⟦⟦Your daily limit⟧ at 85%⟧", "⟦⟦Your daily limit⟧ reached⟧",
          "⟦⟦Your daily limit⟧ has reset⟧"}},
        {"a reported budget",
         [](double percent, double at) { return budget(percent, at, false, "day"); },
         {"⟦⟦Today's budget⟧ at 85%⟧", "⟦⟦Today's budget⟧ reached⟧", "⟦Your budget has reset⟧"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AlertLedger ledger;
        std::vector<std::string> summaries, bodies;
        const struct {
            double percent, resets, now;
        } reports[] = {
            {85, resets, start}, {100, resets, start + 3600}, {0, resets + 5 * 3600, resets + 60}};
        for (const auto& r : reports) {
            for (const auto& alert : ledger.advance(c.limits(r.percent, r.resets), 80, r.now, us)) {
                summaries.push_back(alert.summary);
                bodies.push_back(alert.body);
            }
        }
        EXPECT_EQ(summaries, c.summaries);
        // Bodies come through translation too: 5h and 4h remain at the first two reports, and a
        // reset has no body.
        EXPECT_EQ(bodies, (std::vector<std::string>{"⟦resets in 5h 0m⟧", "⟦resets in 4h 0m⟧", ""}));
    }
}

TEST(AlertLedger, ALimitWithoutResetTimeIsToldAgainOnlyAfterFallingWellBelow) {
    // The own limit over the last 5 hours rolls on and never resets.
    AlertLedger ledger;
    // With no reset time the body is empty. In these steps, falling 11 points below the told level
    // re-arms it (80 to 69, 100 to 89), while falling 1 or 9 points does not.
    run(ledger,
        {
            {budget(85, std::nullopt, true, "5h"), start, {{"Your 5-hour limit at 85%", ""}}},
            {budget(79, std::nullopt, true, "5h"), start + 60, {}},
            {budget(81, std::nullopt, true, "5h"), start + 120, {}},
            {budget(69, std::nullopt, true, "5h"), start + 180, {}},
            {budget(80, std::nullopt, true, "5h"), start + 240, {{"Your 5-hour limit at 80%", ""}}},
            {budget(100, std::nullopt, true, "5h"),
             start + 300,
             {{"Your 5-hour limit reached", ""}}},
            {budget(91, std::nullopt, true, "5h"), start + 360, {}},
            {budget(89, std::nullopt, true, "5h"), start + 420, {}},
            {budget(100, std::nullopt, true, "5h"),
             start + 480,
             {{"Your 5-hour limit reached", ""}}},
        });
}

TEST(AlertLedger, FileRoundTripsAndUnreadableTextReadsAsEmpty) {
    brimwell::test::TempHome home;
    AlertLedger ledger;
    // The first field is the reset time and the second is the level told, as the file's "resets"
    // and "told" keys show.
    ledger.entries["fiveHour"] = {resets, 80, {}, 0};
    ledger.entries["budget"] = {std::nullopt, 100, {}, 0};
    ASSERT_TRUE(ledger.save());
    // The file lives under the home's .local/state, which TempHome redirects.
    EXPECT_EQ(AlertLedger::path(), home.path() / ".local/state/brimwell/alerts.json");
    EXPECT_EQ(AlertLedger::load(), ledger);

    // Empty or invalid text, a non-object, an entry that is not an object and an entry without
    // "told" all read as an empty ledger.
    for (const char* text : {"", "[]", "{\"fiveHour\": 3}", "{\"week\": {\"resets\": 1}}", "nul"})
        EXPECT_EQ(AlertLedger::parse(text), AlertLedger()) << text;
    // A non-numeric "resets" reads as no reset time while "told" is kept, and the unknown key "x"
    // is dropped.
    EXPECT_EQ(AlertLedger::parse(R"({"week": {"told": 75, "resets": "soon"}, "x": []})").entries,
              (std::map<std::string, AlertLedger::Entry>{{"week", {std::nullopt, 75, {}, 0}}}));

    // Larger than any ledger of ours: not read, and replaced by the next save.
    brimwell::platform::AtomicFile::write(AlertLedger::path(),
                                          R"({"week": {"told": 75, "resets": 1}, "pad": ")" +
                                              std::string(AlertLedger::mostBytes, 'x') + "\"}");
    // A file larger than mostBytes is not read and loads as empty; the save that follows replaces
    // it.
    EXPECT_EQ(AlertLedger::load(), AlertLedger());
    ASSERT_TRUE(ledger.save());
    EXPECT_EQ(AlertLedger::load(), ledger);
}
