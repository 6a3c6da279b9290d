/*
 * Checks that the report and export commands count the tray's saved history together with the logs
 * still on disk. A first scan fills the history in a temporary home. Then one log is deleted and a
 * reply the tray has not yet read is added. The same records are then rendered as a project
 * report, as CSV and as JSON export rows filtered by day, model and date range. A last test checks
 * the strict year-month-day parsing used for the export's date bounds.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../usage/LogLines.h"
#include "app/CountedUsage.h"
#include "app/ExportCommand.h"
#include "app/ReportCommand.h"
#include "platform/Paths.h"
#include "support/TempHome.h"
#include "usage/Ledger.h"
#include "usage/Scanner.h"

using brimwell::platform::Locale;
using brimwell::test::ReplyLine;
using nlohmann::json;
namespace ExportCommand = brimwell::app::ExportCommand;
namespace ReportCommand = brimwell::app::ReportCommand;
namespace Paths = brimwell::platform::Paths;
namespace usage = brimwell::usage;

namespace {

// A fixed locale and time zone make the dates deterministic: rows fall on New York calendar days,
// not UTC days.
const Locale kLocale("en_US", "America/New_York");
constexpr double kNow = 1'765'000'000;  // 2025-12-06 05:46:40 UTC, 00:46 in New York

// The id gives each reply its own message and request keys, so replies built with different ids
// never collapse into one record.
ReplyLine reply(const std::string& id, const std::string& timestamp, const std::string& model) {
    ReplyLine r;
    r.id = "msg_" + id;
    r.requestId = "req_" + id;
    r.timestamp = timestamp;
    r.model = model;
    return r;  // 10 + 20 + 30 + 40 tokens
}

// What the tray does at each scan: take up the history, scan, write what changed.
void trayScan() {
    usage::Scanner scanner(Paths::logRoots());
    usage::Ledger ledger(Paths::historyFile());
    usage::Ledger::Contents contents;
    // ASSERT_* inside a void helper only returns from the helper, so the calling test goes on
    // after a failure here.
    ASSERT_TRUE(ledger.open(contents));
    // The history is restored before scanning, so the scan reports only what differs from it and
    // not the whole tree again.
    scanner.restore(std::move(contents.replies), contents.files);
    scanner.keepChanges(true);
    scanner.scan();
    ASSERT_EQ(ledger.write(scanner.takeChanges()), usage::Ledger::Written::yes);
}

// Splits on '\n' only, so the CSV's "\r\n" endings leave a trailing '\r' on each line; the
// expected strings include it.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

}  // namespace

TEST(ExportCommand, ReportAndExportCountTheHistoryAndTheLogsAsTheTrayDoes) {
    brimwell::test::TempHome home;
    // A comma and a space in the folder name exercise CSV quoting and the mapping from the log
    // folder's name back to a real path.
    std::filesystem::create_directories(home.path() / "src/shop, inc");
    std::string shop = (home.path() / "src/shop, inc").string();
    // Gives the log folder name for this path, with every non-alphanumeric byte turned into '-'.
    // For example, "/t/src/shop, inc" becomes "-t-src-shop--inc".
    for (char& c : shop)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '-';
    // 03:00 UTC on 5 December is 22:00 on 4 December in New York.
    home.write(".claude/projects/-gone-app/a.jsonl",
               reply("a", "2025-12-05T03:00:00.000Z", "claude-opus-4-5").line());
    home.write(".claude/projects/" + shop + "/b.jsonl",
               reply("b", "2025-12-05T15:00:00.000Z", "claude-sonnet-4-5").line());
    // After this scan the history holds replies a and b.
    trayScan();
    // Claude Code deletes a log; a new reply arrives that the tray has not read yet.
    std::filesystem::remove_all(home.claude() / "projects/-gone-app");
    // The rewritten log repeats b beside the new c: b must still count once, so all-time comes to
    // 3 and not 4.
    home.write(".claude/projects/" + shop + "/b.jsonl",
               reply("b", "2025-12-05T15:00:00.000Z", "claude-sonnet-4-5").line() +
                   reply("c", "2025-12-05T16:00:00.000Z", "claude-sonnet-4-5").line());

    const json report = json::parse(
        ReportCommand::render({.json = true, .days = 7, .by = "project"}, kNow, kLocale));
    EXPECT_EQ(report["periods"]["allTime"]["replies"], 3);
    ASSERT_EQ(report["by"]["rows"].size(), 2u);
    // The folder that exists comes back as its real path with the comma, while "-gone-app", which
    // has no folder, keeps its encoded name.
    EXPECT_EQ(report["by"]["rows"][0]["project"], (home.path() / "src/shop, inc").string());
    EXPECT_EQ(report["by"]["rows"][0]["replies"], 2);
    EXPECT_EQ(report["by"]["rows"][1]["project"], "-gone-app");

    // Assumed to be the same history-plus-logs view that the report counted, so both commands
    // agree on 3 replies.
    const auto counted = brimwell::app::countedUsage();
    // Default options give CSV with one row for each date, model and project.
    const auto csv = lines(ExportCommand::render({}, counted->all(), kLocale));
    ASSERT_EQ(csv.size(), 3u);
    EXPECT_EQ(csv[0],
              "date,model,project,input,output,cache_write,cache_read,replies,total,"
              "cost_usd\r");
    // 03:00 UTC on 5 December falls on 4 December in New York, so reply a is dated 2025-12-04;
    // total 100 is its four token counts summed.
    EXPECT_EQ(csv[1], "2025-12-04,claude-opus-4-5,-gone-app,10,20,30,40,1,100,0.000758\r");
    // The comma in the project forces quotes. Replies b and c share date, model and project and
    // merge: 20,40,60,80, 2 replies, total 200.
    EXPECT_EQ(csv[2], "2025-12-05,claude-sonnet-4-5,\"" + (home.path() / "src/shop, inc").string() +
                          "\",20,40,60,80,2,200,0.000909\r");

    // Grouping by day leaves model null and grouping by model leaves date null. The since and
    // until bounds include their own day, so each case keeps exactly one of the two dates.
    const struct {
        const char* name;
        ExportCommand::Options options;
        json rows;  // (date, model, replies) of each row
    } cases[] = {
        {"by day",
         {.json = true, .since = {}, .until = {}, .by = "day"},
         json{{"2025-12-04", nullptr, 1}, {"2025-12-05", nullptr, 2}}},
        {"by model",
         {.json = true, .since = {}, .until = {}, .by = "model"},
         json{{nullptr, "claude-opus-4-5", 1}, {nullptr, "claude-sonnet-4-5", 2}}},
        {"since the 5th",
         {.json = true, .since = ExportCommand::date("2025-12-05"), .until = {}, .by = "day"},
         json{{"2025-12-05", nullptr, 2}}},
        {"until the 4th",
         {.json = true, .since = {}, .until = ExportCommand::date("2025-12-04"), .by = {}},
         json{{"2025-12-04", "claude-opus-4-5", 1}}},
    };
    // Each render is parsed as a JSON array, and only date, model and replies are kept for
    // comparison.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json rows = json::array();
        for (const auto& row :
             json::parse(ExportCommand::render(c.options, counted->all(), kLocale)))
            rows.push_back({row["date"], row["model"], row["replies"]});
        EXPECT_EQ(rows, c.rows);
    }
    // The commands leave the history as the tray wrote it.
    EXPECT_EQ(usage::Ledger::read(Paths::historyFile()).replies.size(), 2u);
}

// Only zero-padded YYYY-MM-DD with a real month and day is accepted. Single digits, month 13, day
// 00, other separators, trailing text, an empty string and a sign are all rejected.
TEST(ExportCommand, DatesAreWrittenYearMonthDay) {
    EXPECT_EQ(ExportCommand::date("2026-03-01"), (brimwell::platform::Calendar::Date{2026, 3, 1}));
    for (const char* wrong :
         {"2026-3-1", "2026-13-01", "2026-02-00", "01.03.2026", "2026-03-01x", "", "+026-03-01"})
        EXPECT_FALSE(ExportCommand::date(wrong)) << wrong;
}
