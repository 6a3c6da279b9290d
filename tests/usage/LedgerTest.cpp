/*
 * Tests Ledger, which keeps scanned replies and per-file read positions in an SQLite history, so
 * that a later start reads only the bytes the logs gained. Each Launch plays one start of the
 * program: it opens the ledger, restores its contents into the scanner, scans the log root and
 * writes the scanner's changes back. Totals come from Aggregates over everything the scanner
 * holds. The cases cover appended and rewritten logs, replies that grow after being stored,
 * reading and upgrading a first-schema history, setting aside unusable or locked files, and the
 * machine hash each row carries.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstring>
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
using brimwell::test::appendFile;
using brimwell::test::ReplyLine;
using brimwell::test::StreamedReply;
using brimwell::test::TempHome;
namespace fs = std::filesystem;

namespace {

// Both the message id and the request id carry `id`, so two calls with the same id make the same
// key. `second` sets the seconds of a fixed timestamp.
ReplyLine reply(const std::string& id, int64_t input, const std::string& second = "00") {
    ReplyLine r;
    r.id = "msg_" + id;
    r.requestId = "req_" + id;
    r.timestamp = "2025-06-01T12:00:" + second + ".000Z";
    r.input = input;
    return r;
}

// Lists the files beside the history whose names start with its name plus ".broken-". It skips
// SQLite's -wal and -shm companions, so each set-aside database counts once.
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

    // The steps run in a fixed order. The ledger is opened and restored into the scanner before
    // scan(), so the scan can skip bytes already counted. keepChanges(true) is set before the
    // scan, and takeChanges() after it hands exactly those changes to write.
    Launch(const fs::path& root, const fs::path& history) : scanner({root}), ledger(history) {
        Ledger::Contents contents;
        EXPECT_TRUE(ledger.open(contents));
        scanner.restore(std::move(contents.replies), contents.files);
        scanner.keepChanges(true);
        outcome = scanner.scan();
        EXPECT_EQ(ledger.write(scanner.takeChanges()), Ledger::Written::yes);
    }
    // Totals over every reply the scanner holds, including those restored from the history.
    Totals totals() const { return Aggregates::totals(scanner.all(), std::nullopt); }
};

// Each test gets a fresh temporary home. Logs sit under its projects folder, and the history lies
// deeper under .local/share, where open must create the folders.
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
    // The streamed reply and reply b make two replies in one log, and reply c in a second
    // project's folder makes the third.
    appendFile(log, streamed.text() + reply("b", 20, "30").line());
    appendFile(root / "-home-ann-notes" / "agent-1.jsonl", reply("c", 40).line());
    Totals before;
    {
        Launch first(root, history);
        EXPECT_EQ(first.totals().replies, 3);
        before = first.totals();
    }
    {
        Launch unchanged(root, history);
        // With the logs untouched, the stored file positions leave no byte to read, yet the totals
        // match the first start because they come from the history.
        EXPECT_EQ(unchanged.outcome.bytesRead, 0u);
        EXPECT_EQ(unchanged.totals(), before);
        // Each reply keeps its project.
        const auto projects = Aggregates::byProject(unchanged.scanner.all(), 0);
        // Two project folders, listed in the order the assertions below expect.
        ASSERT_EQ(projects.size(), 2u);
        EXPECT_EQ(projects[0].first.folder(), "-home-ann-src-app");
        EXPECT_EQ(projects[1].first.folder(), "-home-ann-notes");
    }
    // Reply d adds 1 input token, and the next start must read exactly its bytes and no more.
    const std::string added = reply("d", 1, "40").line();
    appendFile(log, added);
    {
        Launch grown(root, history);
        EXPECT_EQ(grown.outcome.bytesRead, added.size());
        EXPECT_EQ(grown.totals().replies, 4);
    }
    // Claude Code's clean-up: every log deleted. Nothing counted goes.
    fs::remove_all(root);
    // Nothing is left to scan, so all four replies come from the history alone: input is the first
    // total plus d's 1.
    Launch cleaned(root, history);
    EXPECT_EQ(cleaned.totals().replies, 4);
    EXPECT_EQ(cleaned.totals().input, before.input + 1);
}

TEST_F(LedgerTest, AFileWrittenAgainIsReadFromItsStartWithoutCountingTwice) {
    appendFile(log, reply("a", 10).line() + reply("b", 20).line());
    { Launch first(root, history); }
    // Other bytes: a log replaced under its name, its first reply grown.
    fs::remove(log);
    appendFile(log, reply("a", 99999).line() + reply("b", 20).line());
    // A later time of change, as a later write has (file times can be coarser than the test).
    fs::last_write_time(log, fs::last_write_time(log) + std::chrono::seconds(1));
    Launch again(root, history);
    // The replaced file is read again from its start. Keys a and b match the stored rows, so they
    // replace them rather than add: 2 replies, and input 99999 + 20.
    EXPECT_GT(again.outcome.bytesRead, 0u);
    EXPECT_EQ(again.totals().replies, 2);
    EXPECT_EQ(again.totals().input, 99999 + 20);
}

TEST_F(LedgerTest, AReplyThatGrowsAfterItWasWrittenIsUpdatedThere) {
    StreamedReply streamed;
    streamed.reply = reply("a", 10);
    const auto lines = streamed.lines();  // output 3, 9, 159
    appendFile(log, lines[0]);
    {
        Launch first(root, history);
        EXPECT_EQ(first.totals().output, 3);
    }
    // The second start reads only the two later lines of the same stream, so it updates the stored
    // reply rather than adding one.
    appendFile(log, lines[1] + lines[2]);
    { Launch second(root, history); }
    // Ledger::read opens the history without a Ledger object. After the second start the single
    // row holds the stream's last output, 159, and input stays 10.
    const Ledger::Contents kept = Ledger::read(history);
    ASSERT_EQ(kept.replies.size(), 1u);
    EXPECT_EQ(kept.replies[0].rec.output, 159);
    EXPECT_EQ(kept.replies[0].rec.input, 10);
    // A late line with smaller counts (one from an earlier part of the stream) lowers nothing.
    Ledger ledger(history);
    Ledger::Contents contents;
    ASSERT_TRUE(ledger.open(contents));
    // A change set holding the stored reply with output lowered from 159 to 9. write must accept
    // it yet keep the larger count.
    Scanner::Changes smaller;
    smaller.replies.push_back(contents.replies[0]);
    smaller.replies[0].rec.output = 9;
    EXPECT_EQ(ledger.write(smaller), Ledger::Written::yes);
    EXPECT_EQ(Ledger::read(history).replies[0].rec.output, 159);
}

TEST_F(LedgerTest, RepliesOfOneDateEachGrowInTheirOwnRecordAfterARestart) {
    // Three replies streamed in the same second (logs with whole seconds, parallel subagents),
    // of different models and projects: after a restart each later line must find its own.
    const struct {
        const char* id;
        const char* model;
        fs::path file;
    } replies[] = {
        {"a", "claude-opus-4-5-20251101", log},
        {"b", "claude-sonnet-4-5-20250929", root / "-home-ann-notes" / "agent-b.jsonl"},
        {"c", "claude-haiku-4-5-20251001", log},
    };
    std::vector<std::vector<std::string>> lines;
    for (const auto& r : replies) {
        StreamedReply streamed;
        streamed.reply = reply(r.id, 10);
        streamed.reply.model = r.model;
        // Each stream's three lines carry outputs 5, 50 and 500.
        streamed.outputs = {5, 50, 500};
        lines.push_back(streamed.lines());
        for (std::string& line : lines.back()) {
            // One timestamp for every line of the three.
            const size_t at = line.find("\"timestamp\":\"") + 13;
            line.replace(at, 24, "2025-06-01T12:00:00.000Z");
        }
        // Only the first line of each stream is written before the first start.
        appendFile(r.file, lines.back()[0]);
    }
    { Launch first(root, history); }
    for (size_t i = 0; i < std::size(replies); ++i)
        appendFile(replies[i].file, lines[i][1] + (i == 1 ? "" : lines[i][2]));
    Launch second(root, history);
    EXPECT_EQ(second.totals().replies, 3);
    const auto byModel = Aggregates::byModel(second.scanner.all(), 0);
    ASSERT_EQ(byModel.size(), 3u);
    // Reply b gives 10 + 30 + 40 + 50 = 130. Replies a and c give 10 + 30 + 40 + 500 = 580.
    for (const auto& [model, tokens] : byModel) {
        SCOPED_TRACE(model);
        // input 10, cache 30 + 40, and the reply's last output.
        EXPECT_EQ(tokens, model == "claude-sonnet-4-5-20250929" ? 130 : 580);
    }
    // And so does the history.
    const Ledger::Contents kept = Ledger::read(history);
    int64_t outputs = 0;
    for (const auto& r : kept.replies) outputs += r.rec.output;
    // The stored outputs sum to 500 + 50 + 500 only if each later line updated its own row, even
    // though all three share one date.
    EXPECT_EQ(outputs, 500 + 50 + 500);
}

TEST_F(LedgerTest, AHistoryOfTheFirstSchemaIsReadAndBroughtUpToDate) {
    // As the first version wrote it: a column a field.
    {
        fs::create_directories(history.parent_path());
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(history.string().c_str(), &db), SQLITE_OK);
        const KeySet::Hash key = KeySet::hash("msg_a|req_a");
        // The key blob is 12 bytes: the hash's 8-byte low part, then 4 bytes of its high part,
        // copied in host byte order.
        char blob[12];
        std::memcpy(blob, &key.low, 8);
        std::memcpy(blob + 8, &key.high, 4);
        // Builds a first-schema history by hand, with a table for each kind of name, a column for
        // each count in replies, and files keyed by device and inode. The first reply exists only
        // in the history and has a cache-read count above 32 bits.
        ASSERT_EQ(sqlite3_exec(db,
                               R"(PRAGMA application_id=1114795383; PRAGMA user_version=1;
            CREATE TABLE machines(id INTEGER PRIMARY KEY, hash TEXT NOT NULL UNIQUE);
            CREATE TABLE models(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);
            CREATE TABLE projects(id INTEGER PRIMARY KEY, folder TEXT NOT NULL UNIQUE);
            CREATE TABLE replies(key BLOB PRIMARY KEY, machine INTEGER NOT NULL,
                date REAL NOT NULL, model INTEGER NOT NULL, project INTEGER NOT NULL,
                input INTEGER NOT NULL, output INTEGER NOT NULL, cache_write INTEGER NOT NULL,
                cache_read INTEGER NOT NULL) WITHOUT ROWID;
            CREATE TABLE files(device INTEGER NOT NULL, inode INTEGER NOT NULL,
                size INTEGER NOT NULL, changed INTEGER NOT NULL, offset INTEGER NOT NULL,
                fingerprint INTEGER NOT NULL, PRIMARY KEY(device, inode)) WITHOUT ROWID;
            INSERT INTO machines VALUES(1, 'abc');
            INSERT INTO models VALUES(1, 'claude-opus-4-1-20250805'), (2, 'claude-sonnet-4-5-20250929');
            INSERT INTO projects VALUES(1, '-home-ann-old'), (2, '-home-ann-src-app');
            INSERT INTO replies VALUES(x'000000000000000000000000', 1, 1748000000.5, 1, 1,
                1, 2, 3, 40000000000);)",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_stmt* s = nullptr;
        // The reply the logs also hold needs its binary key bound. SQLITE_STATIC makes SQLite use
        // `blob` in place, and the array outlives the step and finalize.
        sqlite3_prepare_v2(db,
                           "INSERT INTO replies VALUES(?, 1, 1748779200.0, 2, 2, 10, 3, 30, 40)",
                           -1, &s, nullptr);
        sqlite3_bind_blob(s, 1, blob, sizeof blob, SQLITE_STATIC);
        ASSERT_EQ(sqlite3_step(s), SQLITE_DONE);
        sqlite3_finalize(s);
        sqlite3_close(db);
    }
    // Expects two replies: the history-only one with its date, project and large count, and reply
    // a with input 10 and the given output.
    const auto check = [](const Ledger::Contents& contents, int64_t output) {
        ASSERT_EQ(contents.replies.size(), 2u);
        for (const auto& r : contents.replies) {
            if (r.rec.model.name() == "claude-opus-4-1-20250805") {
                // A reply only the history holds, with a count beyond 32 bits.
                EXPECT_EQ(r.rec.date, 1748000000.5);
                EXPECT_EQ(r.rec.project.folder(), "-home-ann-old");
                EXPECT_EQ(r.rec.cacheRead, 40000000000);
            } else {
                EXPECT_EQ(r.rec.model.name(), "claude-sonnet-4-5-20250929");
                EXPECT_EQ(r.rec.project.folder(), "-home-ann-src-app");
                EXPECT_EQ(r.rec.input, 10);
                EXPECT_EQ(r.rec.output, output);
            }
        }
    };
    const auto version = [&] {
        sqlite3* db = nullptr;
        sqlite3_open(history.string().c_str(), &db);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &s, nullptr);
        const int found = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
        sqlite3_finalize(s);
        sqlite3_close(db);
        return found;
    };
    // The commands read it as it is, and leave it so.
    check(Ledger::read(history), 3);
    EXPECT_EQ(version(), 1);
    // The tray brings it up to date; the reply the logs also hold counts once, grown.
    StreamedReply streamed;
    streamed.reply = reply("a", 10);
    // Streamed in full, reply a reaches output 159 and replaces the stored 3 rather than adding to
    // it, so the total output is the old reply's 2 plus 159.
    appendFile(log, streamed.text());
    {
        Launch launch(root, history);
        EXPECT_EQ(launch.totals().replies, 2);
        EXPECT_EQ(launch.totals().output, 2 + 159);
    }
    check(Ledger::read(history), 159);
    EXPECT_EQ(version(), Ledger::schemaVersion);
}

TEST_F(LedgerTest, AnUnusableFileIsSetAsideAndANewHistoryStarted) {
    // Marks the file with the history's application id but a user_version of 99, as a newer schema
    // would.
    const auto newer = [](const fs::path& file) {
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        sqlite3_exec(db,
                     "PRAGMA application_id=1114795383; PRAGMA user_version=99;"
                     "CREATE TABLE future(x)",
                     nullptr, nullptr, nullptr);
        sqlite3_close(db);
    };
    // A valid SQLite database with neither the application id nor the history's tables.
    const auto foreign = [](const fs::path& file) {
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        sqlite3_exec(db, "CREATE TABLE notes(x); INSERT INTO notes VALUES(1)", nullptr, nullptr,
                     nullptr);
        sqlite3_close(db);
    };
    // 8192 bytes that form no database at all.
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
    appendFile(log, reply("a", 10).line());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts in an empty folder, so setAside finds only this case's file.
        fs::remove_all(history.parent_path());
        fs::create_directories(history.parent_path());
        c.make(history);
        // The bytes are read before open, so the set-aside copy can be compared with the original
        // unchanged.
        const std::string bytes = brimwell::test::readFile(history);
        {
            Ledger ledger(history);
            Ledger::Contents contents;
            ASSERT_TRUE(ledger.open(contents));
            // A new, empty history stands in for the unusable one.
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
    appendFile(log, reply("a", 10).line());
    Launch first(root, history);
    // Another program holds the write lock and keeps it.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(history.c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once, and keeping it open makes the ledger's next
    // write unable to commit.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    appendFile(log, reply("b", 20).line());
    first.scanner.scan();
    // A write that cannot commit sets the history aside and reports setAside. Writing everything()
    // afterwards is how both replies reach the new history.
    EXPECT_EQ(first.ledger.write(first.scanner.takeChanges()), Ledger::Written::setAside);
    EXPECT_EQ(first.ledger.write(first.scanner.everything()), Ledger::Written::yes);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(setAside(history).size(), 1u);
    EXPECT_EQ(Ledger::read(history).replies.size(), 2u);
}

TEST_F(LedgerTest, ReadingNeverCreatesOrChangesAHistory) {
    // Reading a history that does not exist gives empty contents and leaves no file behind.
    EXPECT_TRUE(Ledger::read(history).replies.empty());
    EXPECT_FALSE(fs::exists(history));
}

TEST_F(LedgerTest, EveryRowNamesTheMachineByAHashOfItsId) {
    const fs::path id = home.path() / "machine-id";
    std::ofstream(id) << "5d1b8e0c2f4a4c9e9e3f0a7b6c5d4e3f\n";
    // The hash is 24 characters, contains none of the id's text, and differs from the hash of a
    // missing id file.
    const std::string hash = Ledger::machineHash(id);
    EXPECT_EQ(hash.size(), 24u);
    EXPECT_EQ(hash.find("5d1b8e0c"), std::string::npos);
    EXPECT_NE(hash, Ledger::machineHash(home.path() / "none"));

    appendFile(log, reply("a", 10).line());
    { Launch first(root, history); }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(history.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT m.hash FROM replies r JOIN machines m ON m.id = r.machine", -1,
                       &s, nullptr);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    // Rows written by a launch name the machine by the hash of the system's own machine-id file,
    // not the test's.
    EXPECT_EQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)),
              Ledger::machineHash("/etc/machine-id"));
    sqlite3_finalize(s);
    sqlite3_close(db);
}
