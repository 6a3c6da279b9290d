#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "LogLines.h"
#include "support/Process.h"
#include "support/TempHome.h"
#include "usage/Scanner.h"
#include "usage/Totals.h"

using namespace brimwell::usage;
using brimwell::test::appendFile;
using brimwell::test::ReplyLine;
using brimwell::test::StreamedReply;
using brimwell::test::TempHome;
namespace fs = std::filesystem;

namespace {

ReplyLine reply(const std::string& id, const std::string& timestamp, int64_t input = 1) {
    ReplyLine r;
    r.id = id;
    r.requestId = "req_" + id;
    r.timestamp = timestamp;
    r.input = input;
    r.output = r.cacheWrite = r.cacheRead = 0;
    return r;
}

// A reply without message id and request id: nothing identifies it, so it is never deduplicated
// and shows every time its bytes are read.
std::string unkeyed(int64_t input, const std::string& timestamp = "2025-06-01T12:00:00Z") {
    auto j = reply("x", timestamp, input).json();
    j["message"].erase("id");
    j.erase("requestId");
    return j.dump() + "\n";
}

int64_t inputSum(const Scanner& s) {
    int64_t sum = 0;
    for (const Rec& r : s.all()) sum += r.input;
    return sum;
}

struct ScannerTest : ::testing::Test {
    TempHome home;
    fs::path root = home.claude() / "projects";
    Scanner scanner{{root}};
};

}  // namespace

TEST_F(ScannerTest, FindsLogsAtAnyDepthAndKeepsRecordsSortedByDate) {
    appendFile(root / "-home-me-app" / "s1.jsonl",
               reply("a", "2025-06-01T12:00:03.000Z", 1).line() + "{\"type\":\"user\"}\n" +
                   reply("b", "2025-06-01T12:00:01.000Z", 2).line());
    appendFile(root / "-home-me-app" / "s1" / "subagents" / "agent-1.jsonl",
               reply("c", "2025-06-01T12:00:02Z", 4).line());
    appendFile(root / ".hidden" / "s2.jsonl", reply("d", "2025-06-01T12:00:00Z", 8).line());
    appendFile(root / "notes.json", reply("e", "2025-06-01T12:00:00Z", 16).line());
    appendFile(root / "upper.JSONL", reply("f", "2025-06-01T12:00:00Z", 32).line());

    const auto outcome = scanner.scan();
    EXPECT_EQ(outcome.fileCount, 3);
    EXPECT_EQ(outcome.added, 4u);
    std::vector<int64_t> inputs;
    for (const Rec& r : scanner.all()) inputs.push_back(r.input);
    EXPECT_EQ(inputs, (std::vector<int64_t>{8, 2, 4, 1}));
    EXPECT_EQ(scanner.all()[0].model.name(), "claude-sonnet-4-5-20250929");
}

TEST_F(ScannerTest, MissingRootGivesNoFiles) {
    EXPECT_EQ(scanner.scan().fileCount, 0);
    EXPECT_TRUE(scanner.all().empty());
}

TEST_F(ScannerTest, ReadsOnlyAppendedCompleteLinesAndNoByteTwice) {
    const fs::path file = root / "p" / "s.jsonl";
    std::string last = unkeyed(4);
    appendFile(file, unkeyed(1) + unkeyed(2) + last.substr(0, 50));  // the last line is unfinished
    EXPECT_EQ(scanner.scan().added, 2u);
    EXPECT_EQ(inputSum(scanner), 3);

    EXPECT_EQ(scanner.scan().added, 0u);  // nothing new: nothing read again
    appendFile(file, last.substr(50));
    EXPECT_EQ(scanner.scan().added, 1u);
    EXPECT_EQ(inputSum(scanner), 7);

    appendFile(file, unkeyed(8));
    EXPECT_EQ(scanner.scan().added, 1u);
    EXPECT_EQ(inputSum(scanner), 15);
}

TEST_F(ScannerTest, FileThatShrankIsReadAgainWithoutCountingKeyedRepliesTwice) {
    const fs::path file = root / "p" / "s.jsonl";
    const std::string a = reply("a", "2025-06-01T12:00:00Z", 1).line();
    appendFile(file, a + unkeyed(2) + reply("b", "2025-06-01T12:00:00Z", 4).line() +
                         "{\"type\":\"summary\",\"summary\":\"" + std::string(500, 's') + "\"}\n");
    scanner.scan();
    EXPECT_EQ(inputSum(scanner), 7);

    // Replaced by a shorter file: a counted reply, an unkeyed one and a new one.
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        << a + unkeyed(2) + reply("c", "2025-06-01T12:00:00Z", 16).line();
    scanner.scan();
    EXPECT_EQ(inputSum(scanner), 7 + 2 + 16);  // "a" stays counted once; "|" lines count again
}

TEST_F(ScannerTest, AFileWrittenAgainOrReplacedBetweenScansIsReadAgainFromItsStart) {
    // Replies of the same length, so that a rewritten file can have a line end where the old
    // one ended; lines without replies put the file's head and its old end far apart.
    const std::string a = reply("a", "2025-06-01T12:00:00Z", 1).line();
    const std::string b = reply("b", "2025-06-01T12:00:00Z", 2).line();
    const std::string c = reply("c", "2025-06-01T12:00:00Z", 4).line();
    const std::string f = reply("f", "2025-06-01T12:00:00Z", 8).line();
    const std::string d = reply("dd", "2025-06-01T12:00:00Z", 16).line();  // one byte longer
    const std::string e = reply("e", "2025-06-01T12:00:00Z", 32).line();
    const auto pad = [](size_t lines) {
        std::string text;
        for (size_t i = 0; i < lines; ++i)
            text += "{\"type\":\"summary\",\"summary\":\"" + std::string(500, 's') + "\"}\n";
        return text;
    };
    enum class How { append, inPlace, rename };
    struct Case {
        const char* what;
        std::string before, after;
        How how;  // appended to; truncated and written again; another file renamed over it
        int64_t inputs;
        uint64_t bytesRead;  // by the second scan; 0 for the whole file
    } cases[] = {
        {"only added to", a + b, a + b + e, How::append, 1 + 2 + 32, e.size()},
        {"the old end inside a line", a + b, d + b + a + e, How::inPlace, 1 + 2 + 16 + 32, 0},
        {"a line ends at the old end", a + b, c + f + a + b + e, How::inPlace, 1 + 2 + 4 + 8 + 32,
         0},
        {"only the first line changed", a + pad(20) + b, c + pad(20) + b + e, How::inPlace,
         1 + 2 + 4 + 32, 0},
        {"only the first line changed, much to read", a + pad(600) + b, c + pad(600) + b + e,
         How::inPlace, 1 + 2 + 4 + 32, 0},
        {"only the line before the old end changed", a + pad(20) + b, a + pad(20) + f + e,
         How::inPlace, 1 + 2 + 8 + 32, 0},
        {"another file renamed over it", a + b, c + f + a + b + e, How::rename, 1 + 2 + 4 + 8 + 32,
         0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        TempHome caseHome;
        const fs::path file = caseHome.claude() / "projects" / "p" / "s.jsonl";
        Scanner s({caseHome.claude() / "projects"});
        appendFile(file, test.before);
        s.scan();
        switch (test.how) {
            case How::append:
                appendFile(file, test.after.substr(test.before.size()));
                break;
            case How::inPlace:
                std::ofstream(file, std::ios::binary | std::ios::trunc) << test.after;
                break;
            case How::rename:
                appendFile(file.parent_path() / "new.tmp", test.after);
                fs::rename(file.parent_path() / "new.tmp", file);
                break;
        }
        const auto outcome = s.scan();
        EXPECT_EQ(inputSum(s), test.inputs);  // a and b once
        EXPECT_EQ(outcome.bytesRead, test.bytesRead ? test.bytesRead : test.after.size());
        // Read again, and nothing new since: not read a third time.
        EXPECT_EQ(s.scan().bytesRead, 0u);
    }
}

TEST_F(ScannerTest, AFileThatDidNotChangeIsNotReadAgain) {
    // A reply is being written: a line of 50 MB without its newline yet, after a counted reply.
    ReplyLine big = reply("big", "2025-06-01T12:00:00Z", 5);
    auto j = big.json();
    j["message"]["content"] = std::string(50u << 20, 'x');
    const std::string line = j.dump();
    const fs::path file = root / "p" / "s.jsonl";
    appendFile(file, reply("a", "2025-06-01T12:00:00Z", 1).line() + line);
    auto outcome = scanner.scan();
    EXPECT_EQ(outcome.added, 1u);
    EXPECT_GE(outcome.bytesRead, line.size());

    outcome = scanner.scan();
    EXPECT_EQ(outcome.bytesRead, 0u);
    // Another file changes: only its bytes are read.
    const std::string other = reply("b", "2025-06-01T12:00:00Z", 2).line();
    appendFile(root / "p" / "t.jsonl", other);
    outcome = scanner.scan();
    EXPECT_EQ(outcome.bytesRead, other.size());
    EXPECT_EQ(outcome.added, 1u);

    // The line ends: it is read whole and counted.
    appendFile(file, "\n");
    outcome = scanner.scan();
    EXPECT_EQ(outcome.bytesRead, line.size() + 1);
    EXPECT_EQ(inputSum(scanner), 1 + 2 + 5);
}

// A log that could not be opened is tried again at the next scan, also when making it readable
// changed neither its size nor its time of change (chmod changes neither).
TEST_F(ScannerTest, ALogThatCouldNotBeOpenedIsTriedAgain) {
    const fs::path file = root / "p" / "s.jsonl";
    appendFile(file, StreamedReply().text());
    ::chmod(file.c_str(), 0);
    const auto counted = brimwell::test::inChildAsUser(home.path(), [&] {
        Scanner own{{root}};
        const bool nothingAtFirst = own.scan().added == 0;
        ::chmod(file.c_str(), 0644);
        own.scan();
        return nothingAtFirst && own.all().size() == 1 && own.all()[0].output == 159;
    });
    EXPECT_EQ(counted, true);
}

TEST_F(ScannerTest, AScanOfChangedFoldersReadsThemAndTheFoldersNewInThem) {
    appendFile(root / "p" / "a.jsonl", reply("a", "2025-06-01T12:00:00Z", 1).line());
    appendFile(root / "q" / "b.jsonl", reply("b", "2025-06-01T12:00:00Z", 2).line());
    EXPECT_EQ(scanner.scan().fileCount, 2);
    const uint64_t folderChanges = scanner.folderChanges();

    // Both logs grow, and a session folder appears in p: only p is said to have changed.
    appendFile(root / "p" / "a.jsonl", reply("c", "2025-06-01T12:00:00Z", 4).line());
    appendFile(root / "q" / "b.jsonl", reply("d", "2025-06-01T12:00:00Z", 8).line());
    appendFile(root / "p" / "s" / "subagents" / "e.jsonl",
               reply("e", "2025-06-01T12:00:00Z", 16).line());
    auto outcome = scanner.scan({(root / "p").string()});
    EXPECT_EQ(outcome.added, 2u);
    EXPECT_EQ(outcome.fileCount, 3);
    EXPECT_EQ(inputSum(scanner), 1 + 2 + 4 + 16);
    EXPECT_GT(scanner.folderChanges(), folderChanges);
    const auto folders = scanner.folders();
    EXPECT_NE(std::find(folders.begin(), folders.end(), (root / "p" / "s" / "subagents").string()),
              folders.end());

    // A log deleted from a changed folder is no longer counted as a file; its replies stay.
    fs::remove(root / "p" / "a.jsonl");
    EXPECT_EQ(scanner.scan({(root / "p").string()}).fileCount, 2);
    EXPECT_EQ(inputSum(scanner), 1 + 2 + 4 + 16);

    // A folder that went, or one it does not know, makes it look at the whole tree.
    fs::remove_all(root / "p" / "s");
    EXPECT_EQ(scanner.scan({(root / "p" / "s" / "subagents").string()}).added, 1u);  // d
    appendFile(root / "q" / "b.jsonl", reply("f", "2025-06-01T12:00:00Z", 32).line());
    EXPECT_EQ(scanner.scan({home.path().string()}).added, 1u);
    EXPECT_EQ(inputSum(scanner), 1 + 2 + 4 + 8 + 16 + 32);
    EXPECT_EQ(scanner.fileCount(), 1);
}

TEST_F(ScannerTest, SameReplyInTwoPlacesCountsOnceWithItsLargestCounts) {
    appendFile(root / "p" / "s.jsonl", reply("a", "2025-06-01T12:00:00Z", 1).line() +
                                           reply("a", "2025-06-01T12:00:00Z", 100).line());
    appendFile(root / "p" / "resumed.jsonl", reply("a", "2025-06-01T12:00:00Z", 1).line());
    // The same message id with another request id is another reply.
    ReplyLine other = reply("a", "2025-06-01T12:00:00Z", 2);
    other.requestId = "req_other";
    appendFile(root / "p" / "s.jsonl", other.line());
    scanner.scan();
    EXPECT_EQ(scanner.all().size(), 2u);
    EXPECT_EQ(inputSum(scanner), 102);
}

TEST_F(ScannerTest, AStreamedReplyCountsOnceAtItsFinalSizeWhateverOrderItsLinesCome) {
    StreamedReply streamed;
    streamed.reply = reply("a", "2025-06-01T12:00:00.000Z", 7);
    streamed.reply.cacheRead = 20000;
    const std::vector<std::string> lines = streamed.lines();  // output 3, 9, 159
    const double firstLine = 1748779200.1;                    // 12:00:00.100
    struct Scan {
        const char* file;
        std::vector<std::string> lines;  // appended to the file before the scan
    };
    struct Case {
        const char* what;
        std::vector<Scan> scans;
        double date;  // that of the first line counted
    } cases[] = {
        {"in one scan", {{"s", {lines[0], lines[1], lines[2]}}}, firstLine},
        {"the last line in a later scan",
         {{"s", {lines[0], lines[1]}}, {"s", {lines[2]}}},
         firstLine},
        {"one line a scan", {{"s", {lines[0]}}, {"s", {lines[1]}}, {"s", {lines[2]}}}, firstLine},
        // A resumed session's new file holds a copy of the final line, met before the original.
        {"the last line first, in a copy",
         {{"resumed", {lines[2]}}, {"s", lines}},
         firstLine + 0.5},
        {"out of order in one file", {{"s", {lines[1], lines[2], lines[0]}}}, firstLine + 0.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempHome caseHome;
        const fs::path caseRoot = caseHome.claude() / "projects";
        Scanner s({caseRoot});
        for (const Scan& scan : c.scans) {
            for (const std::string& line : scan.lines)
                appendFile(caseRoot / "p" / (std::string(scan.file) + ".jsonl"), line);
            s.scan();
        }
        ASSERT_EQ(s.all().size(), 1u);
        const Rec& r = s.all()[0];
        EXPECT_EQ(r.output, 159);
        EXPECT_EQ(r.input, 7);
        EXPECT_EQ(r.cacheRead, 20000);
        EXPECT_NEAR(r.date, c.date, 1e-6);
        EXPECT_EQ(r.model.name(), "claude-sonnet-4-5-20250929");
    }
}

TEST_F(ScannerTest, ALaterLineRaisesACountedRecordAndOnlyThatOne) {
    // Reply b streams over two scans. Records of the very same date come before and after it,
    // one of them without ids, and an older one is merged in front of them all.
    StreamedReply b;
    b.reply = reply("b", "2025-06-01T12:00:00.000Z", 2);
    b.outputs = {5, 40};
    const std::string when = "2025-06-01T12:00:00.100Z";  // that of b's first line
    appendFile(root / "p" / "first.jsonl", reply("a", when, 1).line() + b.lines()[0]);
    EXPECT_EQ(scanner.scan().added, 2u);

    appendFile(root / "p" / "first.jsonl", unkeyed(4, when) + reply("c", when, 8).line());
    appendFile(root / "p" / "second.jsonl", reply("d", "2025-06-01T11:59:59.000Z", 16).line());
    EXPECT_EQ(scanner.scan().added, 3u);

    appendFile(root / "p" / "first.jsonl", b.lines()[1]);
    const auto outcome = scanner.scan();
    EXPECT_EQ(outcome.added, 0u);
    EXPECT_EQ(outcome.raised, 1u);
    std::vector<std::pair<int64_t, int64_t>> inputsAndOutputs;
    for (const Rec& r : scanner.all()) inputsAndOutputs.emplace_back(r.input, r.output);
    EXPECT_EQ(inputsAndOutputs,
              (std::vector<std::pair<int64_t, int64_t>>{{16, 0}, {1, 0}, {2, 40}, {4, 0}, {8, 0}}));

    // A line that raises nothing changes nothing.
    appendFile(root / "p" / "second.jsonl", b.lines()[0]);
    EXPECT_EQ(scanner.scan().raised, 0u);
}

TEST_F(ScannerTest, LogsUnderEveryRootCountAndAReplyFoundUnderTwoCountsOnce) {
    // Claude Code's folder and the older folder under ~/.config: a session copied from one to
    // the other keeps its replies, each streamed over a line per content block.
    const fs::path older = home.config() / "claude" / "projects";
    Scanner both{{root, older}};
    const std::string streamed =
        reply("a", "2025-06-01T12:00:00Z", 1).line() + reply("a", "2025-06-01T12:00:00Z", 1).line();
    appendFile(root / "-home-me-app" / "s1.jsonl",
               streamed + reply("b", "2025-06-02T12:00:00Z", 2).line());
    appendFile(older / "-home-me-app" / "s1.jsonl", streamed);
    appendFile(older / "-home-me-old" / "s0.jsonl", reply("c", "2025-05-01T12:00:00Z", 4).line());
    auto outcome = both.scan();
    EXPECT_EQ(outcome.fileCount, 3);
    EXPECT_EQ(both.all().size(), 3u);
    EXPECT_EQ(inputSum(both), 1 + 2 + 4);
    EXPECT_EQ(both.all()[0].date, 1746100800);  // in date order across the roots

    // A root that does not exist holds nothing.
    Scanner missing{{home.path() / "nowhere", root}};
    EXPECT_EQ(missing.scan().fileCount, 1);
}

TEST_F(ScannerTest, LinesLongerThanAChunkAreReadWholeAndCountedOnce) {
    ReplyLine big = reply("big", "2025-06-01T12:00:00Z", 5);
    auto j = big.json();
    j["message"]["content"] = std::string(Scanner::blockBytes * 2 + 12345, 'x');
    const std::string line = j.dump() + "\n";
    // A huge line without a reply in front, the big reply, then a small one without newline.
    appendFile(root / "p" / "s.jsonl",
               "{\"type\":\"user\",\"content\":\"" + std::string(Scanner::blockBytes + 7, 'y') +
                   "\"}\n" + line + reply("s", "2025-06-01T12:00:00Z", 1).line() + "{\"type\"");
    EXPECT_EQ(scanner.scan().added, 2u);
    EXPECT_EQ(inputSum(scanner), 6);
    EXPECT_EQ(scanner.scan().added, 0u);
}

TEST_F(ScannerTest, OlderRecordsFromALaterScanAreMergedInDateOrder) {
    appendFile(root / "p" / "a.jsonl", reply("a", "2025-06-02T00:00:00Z", 1).line());
    scanner.scan();
    appendFile(root / "p" / "b.jsonl", reply("b", "2025-06-01T00:00:00Z", 2).line() +
                                           reply("c", "2025-06-03T00:00:00Z", 4).line() +
                                           reply("d", "2025-06-02T00:00:00Z", 8).line());
    scanner.scan();
    std::vector<int64_t> inputs;
    for (const Rec& r : scanner.all()) inputs.push_back(r.input);
    // Equal dates keep the held record first.
    EXPECT_EQ(inputs, (std::vector<int64_t>{2, 1, 8, 4}));
}

TEST_F(ScannerTest, LinksLoopsPipesAndBrokenEntriesNeitherHangNorCrash) {
    const fs::path project = root / "p";
    appendFile(project / "s.jsonl", reply("a", "2025-06-01T12:00:00Z", 1).line());
    appendFile(home.path() / "elsewhere" / "outside.jsonl",
               reply("b", "2025-06-01T12:00:00Z", 2).line());
    fs::create_directory_symlink(root, project / "loop");  // a folder loop
    fs::create_symlink(home.path() / "elsewhere" / "outside.jsonl", project / "link.jsonl");
    fs::create_symlink(project / "s.jsonl", project / "again.jsonl");     // same replies
    fs::create_symlink(project / "missing", project / "dangling.jsonl");  // broken link
    fs::create_symlink(project / "self.jsonl", project / "self.jsonl");   // link to itself
    ASSERT_EQ(mkfifo((project / "pipe.jsonl").c_str(), 0600), 0);         // would block a reader
    fs::create_directories(project / "folder.jsonl");
    appendFile(project / "folder.jsonl" / "inner.jsonl",
               reply("c", "2025-06-01T12:00:00Z", 4).line());
    appendFile(project / "binary.jsonl",
               std::string("\x00\xff\"usage\"\n\x01", 11) + std::string(100, '\0') + "\n");

    const auto outcome = scanner.scan();
    // Session files are the regular files, each once however many names lead to it: s.jsonl
    // (also again.jsonl), outside.jsonl, inner.jsonl and binary.jsonl.
    EXPECT_EQ(outcome.fileCount, 4);
    EXPECT_EQ(inputSum(scanner), 1 + 2 + 4);
    EXPECT_EQ(scanner.scan().added, 0u);

    // A line added to a file with two names is read once: one without ids would count twice.
    appendFile(project / "s.jsonl", unkeyed(32));
    EXPECT_EQ(scanner.scan().added, 1u);
    EXPECT_EQ(inputSum(scanner), 1 + 2 + 4 + 32);
    EXPECT_EQ(scanner.scan().fileCount, 4);
}

TEST_F(ScannerTest, ALineWithACountedKeyCountsOnlyWhenItIsAValidReply) {
    // The second line repeats a counted key with larger counts but is no valid reply: it
    // changes nothing. The third repeats it in a valid reply: its larger counts hold. The fourth
    // is new.
    const std::string a = reply("a", "2025-06-01T12:00:00Z", 1).line();
    const std::string broken = reply("a", "2025-06-01T12:00:00Z", 1000).line();
    appendFile(root / "p" / "s.jsonl", a + broken.substr(0, broken.size() - 2) + "}x\n" +
                                           reply("a", "2025-06-01T12:00:00Z", 50).line() +
                                           reply("b", "2025-06-01T12:00:00Z", 2).line());
    scanner.scan();
    EXPECT_EQ(scanner.all().size(), 2u);
    EXPECT_EQ(inputSum(scanner), 52);
}

TEST_F(ScannerTest, ManySmallFilesAndALongLineReadTogetherKeepEachFileApart) {
    // Every small file ends with the first half of one reply and starts with its second half:
    // joined across a file boundary, the halves would count as a reply.
    const std::string joined = reply("joined", "2025-06-01T12:00:00Z", 1000).line();
    const std::string head = joined.substr(0, joined.size() / 2);
    const std::string tail = joined.substr(joined.size() / 2);
    int64_t expected = 0;
    for (int i = 0; i < 300; ++i) {
        const std::string id = "small" + std::to_string(i);
        appendFile(root / ("p" + std::to_string(i % 7)) / (id + ".jsonl"),
                   tail + reply(id, "2025-06-01T12:00:00Z", i).line() + head);
        expected += i;
    }
    // Among them, a file whose first reply is longer than two reads, and whose last line waits
    // for its newline.
    ReplyLine big = reply("big", "2025-06-01T12:00:00Z", 100000);
    auto j = big.json();
    j["message"]["content"] = std::string(Scanner::blockBytes * 2 + 99, 'x');
    const std::string later = reply("later", "2025-06-01T12:00:00Z", 7).line();
    const fs::path bigFile = root / "p3" / "big.jsonl";
    appendFile(bigFile, j.dump() + "\n" + reply("after", "2025-06-01T12:00:00Z", 20000).line() +
                            later.substr(0, 30));

    EXPECT_EQ(scanner.scan().added, 302u);
    EXPECT_EQ(inputSum(scanner), expected + 120000);
    EXPECT_EQ(scanner.scan().added, 0u);

    appendFile(bigFile, later.substr(30));
    EXPECT_EQ(scanner.scan().added, 1u);
    EXPECT_EQ(inputSum(scanner), expected + 120007);
}

TEST_F(ScannerTest, ALineWithNegativeCountsIsSkippedAndLeavesItsKeyFree) {
    // The invalid line comes first and carries the same key as the valid one after it.
    appendFile(root / "p" / "s.jsonl", reply("a", "2025-06-01T12:00:00Z", -500).line() +
                                           reply("a", "2025-06-01T12:00:01Z", 7).line() +
                                           reply("b", "2025-06-01T12:00:02Z", -1).line());
    scanner.scan();
    ASSERT_EQ(scanner.all().size(), 1u);
    EXPECT_EQ(inputSum(scanner), 7);
}
