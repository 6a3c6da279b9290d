#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "LogLines.h"
#include "support/TempHome.h"
#include "usage/Aggregates.h"
#include "usage/Ledger.h"
#include "usage/Scanner.h"

using namespace brimwell::usage;
using brimwell::test::ReplyLine;
using brimwell::test::StreamedReply;
using brimwell::test::TempHome;
namespace fs = std::filesystem;

namespace {

void append(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::app) << bytes;
}

ReplyLine reply(const std::string& id, int64_t input, const std::string& second = "00") {
    ReplyLine r;
    r.id = "msg_" + id;
    r.requestId = "req_" + id;
    r.timestamp = "2025-06-01T12:00:" + second + ".000Z";
    r.input = input;
    return r;
}

std::vector<fs::path> setAside(const fs::path& history) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(history.parent_path()))
        if (entry.path().filename().string().starts_with(history.filename().string() +
                                                         ".broken-") &&
            !entry.path().string().ends_with("-wal") && !entry.path().string().ends_with("-shm"))
            found.push_back(entry.path());
    return found;
}

// One run of the program over the logs: it takes up the history, scans and writes what changed.
struct Launch {
    Scanner scanner;
    Ledger ledger;
    Scanner::Outcome outcome;

    Launch(const fs::path& root, const fs::path& history) : scanner({root}), ledger(history) {
        Ledger::Contents contents;
        EXPECT_TRUE(ledger.open(contents));
        scanner.restore(std::move(contents.replies), contents.files);
        scanner.keepChanges(true);
        outcome = scanner.scan();
        EXPECT_EQ(ledger.write(scanner.takeChanges()), Ledger::Written::yes);
    }
    Totals totals() const { return Aggregates::totals(scanner.all(), std::nullopt); }
};

struct LedgerTest : ::testing::Test {
    TempHome home;
    fs::path root = home.claude() / "projects";
    fs::path log = root / "-home-ann-src-app" / "7f3c.jsonl";
    fs::path history = home.path() / ".local/share/brimwell/history.sqlite";
};

}  // namespace

TEST_F(LedgerTest, AStartReadsOnlyWhatTheLogsGainedAndKeepsWhatTheyLost) {
    StreamedReply streamed;
    streamed.reply = reply("a", 10);
    append(log, streamed.text() + reply("b", 20, "30").line());
    append(root / "-home-ann-notes" / "agent-1.jsonl", reply("c", 40).line());
    Totals before;
    {
        Launch first(root, history);
        EXPECT_EQ(first.totals().replies, 3);
        before = first.totals();
    }
    {
        Launch unchanged(root, history);
        EXPECT_EQ(unchanged.outcome.bytesRead, 0u);
        EXPECT_EQ(unchanged.totals(), before);
        // Each reply keeps its project.
        const auto projects = Aggregates::byProject(unchanged.scanner.all(), 0);
        ASSERT_EQ(projects.size(), 2u);
        EXPECT_EQ(projects[0].first.folder(), "-home-ann-src-app");
        EXPECT_EQ(projects[1].first.folder(), "-home-ann-notes");
    }
    const std::string added = reply("d", 1, "40").line();
    append(log, added);
    {
        Launch grown(root, history);
        EXPECT_EQ(grown.outcome.bytesRead, added.size());
        EXPECT_EQ(grown.totals().replies, 4);
    }
    // Claude Code's clean-up: every log deleted. Nothing counted goes.
    fs::remove_all(root);
    Launch cleaned(root, history);
    EXPECT_EQ(cleaned.totals().replies, 4);
    EXPECT_EQ(cleaned.totals().input, before.input + 1);
}

TEST_F(LedgerTest, AFileWrittenAgainIsReadFromItsStartWithoutCountingTwice) {
    append(log, reply("a", 10).line() + reply("b", 20).line());
    { Launch first(root, history); }
    // Other bytes: a log replaced under its name, its first reply grown.
    fs::remove(log);
    append(log, reply("a", 99999).line() + reply("b", 20).line());
    // A later time of change, as a later write has (file times can be coarser than the test).
    fs::last_write_time(log, fs::last_write_time(log) + std::chrono::seconds(1));
    Launch again(root, history);
    EXPECT_GT(again.outcome.bytesRead, 0u);
    EXPECT_EQ(again.totals().replies, 2);
    EXPECT_EQ(again.totals().input, 99999 + 20);
}

TEST_F(LedgerTest, AReplyThatGrowsAfterItWasWrittenIsUpdatedThere) {
    StreamedReply streamed;
    streamed.reply = reply("a", 10);
    const auto lines = streamed.lines();  // output 3, 9, 159
    append(log, lines[0]);
    {
        Launch first(root, history);
        EXPECT_EQ(first.totals().output, 3);
    }
    append(log, lines[1] + lines[2]);
    { Launch second(root, history); }
    const Ledger::Contents kept = Ledger::read(history);
    ASSERT_EQ(kept.replies.size(), 1u);
    EXPECT_EQ(kept.replies[0].rec.output, 159);
    EXPECT_EQ(kept.replies[0].rec.input, 10);
    // A late line with smaller counts (one from an earlier part of the stream) lowers nothing.
    Ledger ledger(history);
    Ledger::Contents contents;
    ASSERT_TRUE(ledger.open(contents));
    Scanner::Changes smaller;
    smaller.replies.push_back(contents.replies[0]);
    smaller.replies[0].rec.output = 9;
    EXPECT_EQ(ledger.write(smaller), Ledger::Written::yes);
    EXPECT_EQ(Ledger::read(history).replies[0].rec.output, 159);
}

TEST_F(LedgerTest, AnUnusableFileIsSetAsideAndANewHistoryStarted) {
    const auto newer = [](const fs::path& file) {
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        sqlite3_exec(db,
                     "PRAGMA application_id=1114795383; PRAGMA user_version=99;"
                     "CREATE TABLE future(x)",
                     nullptr, nullptr, nullptr);
        sqlite3_close(db);
    };
    const auto foreign = [](const fs::path& file) {
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        sqlite3_exec(db, "CREATE TABLE notes(x); INSERT INTO notes VALUES(1)", nullptr, nullptr,
                     nullptr);
        sqlite3_close(db);
    };
    const auto garbage = [](const fs::path& file) {
        std::ofstream(file) << std::string(8192, 'x');
    };
    const struct {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* reason;
    } cases[] = {
        {"newer schema", newer, "newer version of Brimwell"},
        {"another program's database", foreign, "isn't Brimwell's history"},
        {"not a database", garbage, "damaged"},
    };
    append(log, reply("a", 10).line());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(history.parent_path());
        fs::create_directories(history.parent_path());
        c.make(history);
        const std::string bytes = brimwell::test::readFile(history);
        {
            Ledger ledger(history);
            Ledger::Contents contents;
            ASSERT_TRUE(ledger.open(contents));
            EXPECT_TRUE(contents.replies.empty());
            const auto notice = ledger.takeNotice();
            ASSERT_TRUE(notice);
            EXPECT_NE(notice->find(c.reason), std::string::npos) << *notice;
            EXPECT_NE(notice->find("history.sqlite.broken-"), std::string::npos) << *notice;
            EXPECT_FALSE(ledger.takeNotice());  // said once
        }
        const auto aside = setAside(history);
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_TRUE(brimwell::test::readFile(aside[0]) == bytes);  // kept as it was
        // Rebuilt from the logs.
        Launch rebuilt(root, history);
        EXPECT_EQ(rebuilt.totals().replies, 1);
        EXPECT_EQ(Ledger::read(history).replies.size(), 1u);
    }
}

TEST_F(LedgerTest, AHistoryLockedByAnotherProgramIsSetAsideAndWrittenAgainInFull) {
    append(log, reply("a", 10).line());
    Launch first(root, history);
    // Another program holds the write lock and keeps it.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(history.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    append(log, reply("b", 20).line());
    first.scanner.scan();
    EXPECT_EQ(first.ledger.write(first.scanner.takeChanges()), Ledger::Written::setAside);
    EXPECT_EQ(first.ledger.write(first.scanner.everything()), Ledger::Written::yes);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(setAside(history).size(), 1u);
    EXPECT_EQ(Ledger::read(history).replies.size(), 2u);
}

TEST_F(LedgerTest, ReadingNeverCreatesOrChangesAHistory) {
    EXPECT_TRUE(Ledger::read(history).replies.empty());
    EXPECT_FALSE(fs::exists(history));
}

TEST_F(LedgerTest, EveryRowNamesTheMachineByAHashOfItsId) {
    const fs::path id = home.path() / "machine-id";
    std::ofstream(id) << "5d1b8e0c2f4a4c9e9e3f0a7b6c5d4e3f\n";
    const std::string hash = Ledger::machineHash(id);
    EXPECT_EQ(hash.size(), 24u);
    EXPECT_EQ(hash.find("5d1b8e0c"), std::string::npos);
    EXPECT_NE(hash, Ledger::machineHash(home.path() / "none"));

    append(log, reply("a", 10).line());
    { Launch first(root, history); }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(history.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT m.hash FROM replies r JOIN machines m ON m.id = r.machine", -1,
                       &s, nullptr);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_EQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)),
              Ledger::machineHash("/etc/machine-id"));
    sqlite3_finalize(s);
    sqlite3_close(db);
}
