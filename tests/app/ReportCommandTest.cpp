/*
 * Checks ReportCommand's JSON and text output against sums computed independently. The cases cover
 * a generated log tree, a missing log folder, a streamed reply, a history that overlaps the logs,
 * limits from a file or from the user's own budget, rounding of shares, and the days option. The
 * ReportTest fixture gives each test a fresh temporary home, and report() renders seven days as
 * JSON at the fixed kNow.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "../usage/LogLines.h"
#include "app/ReportCommand.h"
#include "bench/LogTreeGenerator.h"
#include "platform/Calendar.h"
#include "platform/Compact.h"
#include "platform/Defaults.h"
#include "platform/Paths.h"
#include "platform/SettingsKeys.h"
#include "support/TempHome.h"
#include "usage/Ledger.h"
#include "usage/Pricing.h"

using brimwell::bench::LogTreeGenerator;
using brimwell::platform::Calendar;
using brimwell::platform::Locale;
using brimwell::usage::Totals;
using nlohmann::json;
namespace ReportCommand = brimwell::app::ReportCommand;

namespace {

const Locale kLocale("en_US", "America/New_York");
constexpr double kNow = 1'765'000'000;  // 2025-12-06 05:46:40 UTC

// Builds the object a period is expected to equal. nlohmann::json compares objects by key, so
// field order plays no part.
json asJson(const Totals& t, double cost) {
    return {{"input", t.input},         {"output", t.output},   {"cacheWrite", t.cacheWrite},
            {"cacheRead", t.cacheRead}, {"replies", t.replies}, {"total", t.total()},
            {"costUSD", cost}};
}

struct ReportTest : ::testing::Test {
    brimwell::test::TempHome home;
    json report() {
        return json::parse(
            ReportCommand::render({.json = true, .days = 7, .by = {}}, kNow, kLocale));
    }
};

}  // namespace

TEST_F(ReportTest, CountsWhatTheGeneratorWrote) {
    LogTreeGenerator::Options options;
    // 24u << 20 is 25,165,824 bytes of logs; the fixed seed makes the tree the same on every run.
    options.bytes = 24u << 20;
    options.now = kNow;
    options.seed = 5;
    const auto written = LogTreeGenerator::generate(home.claude() / "projects", options);
    // Guards against a near-empty tree that would make the comparisons below trivial.
    ASSERT_GT(written.totals.replies, 100);

    // The expected sums, straight from the generator's list of replies.
    const Calendar calendar(kLocale);
    const double today = calendar.startOfDay(kNow);
    // Six days back from today's start gives a window of seven calendar days including today: 30
    // November to 6 December, as days[0] and days[6] check.
    const double weekStart = calendar.addingDays(today, -6);
    struct Expected {
        const char* key;
        double since;
        Totals totals;
        // 18,000 s is five hours. -1e300 lies before any date, so all-time takes every reply.
        double cost = 0;
    } expected[] = {{"last5Hours", kNow - 18'000, {}},
                    {"today", today, {}},
                    {"last7Days", weekStart, {}},
                    {"allTime", -1e300, {}}};
    int64_t weekTokens = 0;
    // The periods nest, so one reply is added to every period whose start it is not before.
    for (const auto& rec : written.replies) {
        for (auto& e : expected) {
            if (rec.date < e.since) continue;
            e.totals.add(rec);
            e.cost += brimwell::usage::Pricing::cost(rec);
        }
        if (rec.date >= weekStart) weekTokens += rec.total();
    }
    // Checks the expectation itself: the all-time sums must equal the generator's own totals
    // before they are compared with the report.
    ASSERT_EQ(expected[3].totals, written.totals);

    const json r = report();
    EXPECT_EQ(r["files"], written.files);
    for (const auto& e : expected) {
        const json& got = r["periods"][e.key];
        // Cost gets a relative tolerance because it is summed in a different order. It is then
        // overwritten with the expected value, so the remaining fields compare exactly.
        EXPECT_NEAR(got["costUSD"].get<double>(), e.cost, 1e-6 * e.cost) << e.key;
        json without = got;
        without["costUSD"] = e.cost;
        EXPECT_EQ(without, asJson(e.totals, e.cost)) << e.key;
    }
    ASSERT_EQ(r["days"].size(), 7u);
    EXPECT_EQ(r["days"][6]["day"], "2025-12-06");
    EXPECT_EQ(r["days"][0]["day"], "2025-11-30");
    int64_t dayTotal = 0, modelTotal = 0;
    for (const auto& day : r["days"]) dayTotal += day["total"].get<int64_t>();
    for (const auto& model : r["models"]) modelTotal += model["tokens"].get<int64_t>();
    EXPECT_EQ(dayTotal, weekTokens);
    // Both the day rows and the model rows cover the seven-day window, so each must sum to the
    // week's tokens.
    EXPECT_EQ(modelTotal, weekTokens);
    // With no limits file and no own limit, limits is null.
    EXPECT_TRUE(r["limits"].is_null());

    // People get the same numbers in short form.
    const std::string text = ReportCommand::render({}, kNow, kLocale);
    EXPECT_NE(text.find("(" + std::to_string(written.files) + " session files)"),
              std::string::npos);
    // The text shows the all-time total in compact form, as formatted by platform::compact.
    EXPECT_NE(text.find(brimwell::platform::compact(written.totals.total())), std::string::npos);
}

// Even with no logs, the seven days are listed, ending today: days[3] is 3 December, with zero
// output and total.
TEST_F(ReportTest, MissingLogFolderReportsZeros) {
    const json r = report();
    EXPECT_EQ(r["files"], 0);
    for (const char* key : {"last5Hours", "today", "last7Days", "allTime"})
        EXPECT_EQ(r["periods"][key], asJson(Totals{}, 0)) << key;
    ASSERT_EQ(r["days"].size(), 7u);
    EXPECT_EQ(r["days"][3], (json{{"day", "2025-12-03"}, {"output", 0}, {"total", 0}}));
    EXPECT_EQ(r["models"], json::array());
    EXPECT_TRUE(r["limits"].is_null());
    // The text output reads "(0 session files)".
    EXPECT_NE(ReportCommand::render({}, kNow, kLocale).find("(0 session files)"),
              std::string::npos);
}

// The log holds a single reply written as it streamed, and it must count once at its last size.
TEST_F(ReportTest, OneStreamedReplyInOneFileCountsAtItsFinalSize) {
    brimwell::test::StreamedReply streamed;
    streamed.reply.timestamp = "2025-12-06T05:30:00.000Z";
    std::filesystem::create_directories(home.claude() / "projects" / "p");
    std::ofstream(home.claude() / "projects" / "p" / "s.jsonl") << streamed.text();

    const json r = report();
    // 10×3 + 159×15 + 30×3.75 + 40×0.30 = 2539.5 millionths of a dollar, the 0.0025395 checked
    // below.
    EXPECT_EQ(r["periods"]["today"]["output"], 159);
    EXPECT_EQ(r["periods"]["today"]["replies"], 1);
    // Sonnet 4.5 at $3, $15, $3.75 and $0.30 a million: 10 in, 159 out, 30 written, 40 read.
    EXPECT_NEAR(r["periods"]["today"]["costUSD"].get<double>(), 0.0025395, 1e-12);
    // With one file the label is singular.
    EXPECT_NE(ReportCommand::render({}, kNow, kLocale).find("(1 session file)"), std::string::npos);
}

TEST_F(ReportTest, TheFirstLineNamesTheHistorysRepliesBesideTheLogs) {
    // The tray's history holds two replies: one whose log Claude Code has deleted since, and one
    // a log still holds.
    {
        namespace usage = brimwell::usage;
        usage::Ledger ledger(brimwell::platform::Paths::historyFile());
        usage::Ledger::Contents none;
        ASSERT_TRUE(ledger.open(none));
        usage::Scanner::Changes changes;
        for (const char* key : {"msg_0|req_0", "msg_1|req_1"})
            changes.replies.push_back(
                {usage::KeySet::hash(key),
                 usage::Rec(kNow - 600, usage::Model("claude-sonnet-4-5-20250929"), 10, 159, 30, 40,
                            usage::Project("p"))});
        // The history is written directly here, without a scan.
        ASSERT_EQ(ledger.write(changes), usage::Ledger::Written::yes);
    }
    brimwell::test::StreamedReply streamed;  // msg_1, req_1
    streamed.reply.timestamp = "2025-12-06T05:30:00.000Z";
    brimwell::test::appendFile(home.claude() / "projects" / "p" / "s.jsonl", streamed.text());

    // The log's reply has the same key as the second history entry, so the count is 2 and not 3.
    EXPECT_EQ(report()["periods"]["today"]["replies"], 2);
    const std::string text = ReportCommand::render({}, kNow, kLocale);
    // The first line names both the history's reply count and the log file count.
    EXPECT_EQ(text.substr(0, text.find('\n')),
              "Tokens on this machine, from Brimwell's history (2 replies) and Claude Code's logs "
              "(1 session file)");
}

// With no limits file, the own-limit settings fill the budget: 5 USD over 86,400 s, one day.
TEST_F(ReportTest, LimitsComeFromTheFileElseTheOwnLimit) {
    brimwell::platform::Defaults defaults(brimwell::platform::Paths::settingsFile());
    defaults.set(brimwell::platform::SettingsKeys::ownOn, true);
    defaults.set(brimwell::platform::SettingsKeys::ownAmount, 5);
    json r = report();
    EXPECT_EQ(r["limits"]["fiveHour"], nullptr);
    EXPECT_EQ(r["limits"]["captured"], nullptr);
    const json& budget = r["limits"]["budget"];
    EXPECT_EQ(budget["own"], true);
    EXPECT_EQ(budget["unit"], "USD");
    EXPECT_EQ(budget["limit"], 5.0);
    EXPECT_EQ(budget["length"], 86'400.0);
    EXPECT_NE(ReportCommand::render({}, kNow, kLocale).find("Your daily limit"), std::string::npos);

    home.write(".claude/quillmark/limits.json",
               R"({"rate_limits":{"five_hour":{"used_percentage":42,"resets_at":1765003600},
                   "seven_day":{"used_percentage":7.5}},"captured":1764999000})");
    // The file takes precedence: budget becomes null, and the week has no reset time, so it has no
    // pace.
    r = report();
    // Four of the five hours have run: on pace for 42 / 0.8 = 52.5 %.
    EXPECT_EQ(r["limits"],
              (json{{"fiveHour",
                     {{"percent", 42.0},
                      {"resets", 1765003600.0},
                      {"pace", {{"projected", 0.525}, {"limitAt", nullptr}}}}},
                    {"week", {{"percent", 7.5}, {"resets", nullptr}, {"pace", nullptr}}},
                    {"budget", nullptr},
                    {"captured", 1764999000.0}}));
    std::string text = ReportCommand::render({}, kNow, kLocale);
    // The reset is 3,600 s after kNow, "1h 0m", and the 52.5 % pace rounds to 53.
    EXPECT_NE(text.find("Current session (5 hours)  42%  resets in 1h 0m, on pace for 53%"),
              std::string::npos)
        << text;
    // captured is 1,000 s before kNow, 16 min 40 s, which shows as "16 minutes ago".
    EXPECT_NE(text.find("16 minutes ago"), std::string::npos) << text;

    // Half the week has run and 65 % is used: the limit comes a day and a half before the reset.
    home.write(".claude/quillmark/limits.json",
               R"({"rate_limits":{"seven_day":{"used_percentage":65,"resets_at":1765302400}}})");
    // The reset is kNow + 302,400 s (3.5 days), so the window began 302,400 s before kNow. At 65 %
    // in that time, 100 % comes 302,400 / 0.65 s after the start.
    r = report();
    const json& pace = r["limits"]["week"]["pace"];
    EXPECT_DOUBLE_EQ(pace["projected"].get<double>(), 1.3);
    EXPECT_NEAR(pace["limitAt"].get<double>(), kNow - 302'400 + 302'400 / 0.65, 1e-3);
    text = ReportCommand::render({}, kNow, kLocale);
    // In New York that is Tuesday 12:46 PM for the reset and Sunday 10:00 PM for the limit. The
    // text uses a narrow no-break space before PM and a no-break space after the weekday.
    EXPECT_NE(text.find("This week                  65%  resets Tue 12:46\u202fPM, at this pace, "
                        "limit reached at Sun\u00a010:00\u202fPM"),
              std::string::npos)
        << text;
}

TEST_F(ReportTest, SharesRoundHalvesAwayFromZeroLikeTheTooltip) {
    // 42.5 and 7.5 are exact in binary: printf's own rounding would give 42 and 8.
    home.write(".claude/quillmark/limits.json",
               R"({"rate_limits":{"five_hour":{"used_percentage":42.5},
                   "seven_day":{"used_percentage":-0.4}}})");
    std::string text = ReportCommand::render({}, kNow, kLocale);
    // 42.5 rounds up to 43.
    EXPECT_NE(text.find("Current session (5 hours)  43%"), std::string::npos) << text;
    // -0.4 rounds to zero and must print as "0%", never "-0%".
    EXPECT_NE(text.find(" 0%\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("-0%"), std::string::npos) << text;
    home.write(".claude/quillmark/limits.json",
               R"({"budget":{"used_percentage":12.5,"used":1,"limit":8,"unit":"USD"}})");
    text = ReportCommand::render({}, kNow, kLocale);
    // A budget share of 12.5 likewise rounds to 13.
    EXPECT_NE(text.find("Budget  13%"), std::string::npos) << text;
}

// The same reply key in both folders counts once, though both files are counted.
TEST_F(ReportTest, DaysShowsThatManyDaysAndLogsOfBothFoldersCountOnce) {
    // The same session in Claude Code's folder and in the older one under ~/.config.
    brimwell::test::ReplyLine reply;
    reply.timestamp = "2025-11-20T15:00:00.000Z";
    home.write(".claude/projects/p/s.jsonl", reply.line());
    home.write(".config/claude/projects/p/s.jsonl", reply.line());
    // Each days value gives that many rows, and the last row is always today.
    for (int days : {1, 30, 366}) {
        SCOPED_TRACE(days);
        const json r = json::parse(
            ReportCommand::render({.json = true, .days = days, .by = {}}, kNow, kLocale));
        EXPECT_EQ(r["files"], 2);
        EXPECT_EQ(r["periods"]["allTime"]["replies"], 1);
        ASSERT_EQ(r["days"].size(), static_cast<size_t>(days));
        EXPECT_EQ(r["days"].back()["day"], "2025-12-06");
    }
    const json month =
        json::parse(ReportCommand::render({.json = true, .days = 30, .by = {}}, kNow, kLocale));
    // Thirty days ending 6 December begin on 7 November. Index 13 is 20 November, where the 15:00
    // UTC reply falls, with output 20 and total 100.
    EXPECT_EQ(month["days"][0]["day"], "2025-11-07");
    EXPECT_EQ(month["days"][13], (json{{"day", "2025-11-20"}, {"output", 20}, {"total", 100}}));
}
