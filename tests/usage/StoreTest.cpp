#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "LogLines.h"
#include "PollFails.h"
#include "platform/Paths.h"
#include "platform/Setting.h"
#include "platform/SettingsKeys.h"
#include "support/ManualLoop.h"
#include "support/TempHome.h"
#include "usage/Store.h"

using namespace brimwell::usage;
using brimwell::limits::Limits;
using brimwell::platform::Defaults;
using brimwell::test::ManualLoop;
using brimwell::test::ReplyLine;
using brimwell::test::StreamedReply;
using brimwell::test::TempHome;
namespace Keys = brimwell::platform::SettingsKeys;

namespace {

// What an observer sees of the store when the change signal fires.
struct Seen {
    size_t recs;
    int64_t files;
    std::optional<double> percent;  // of the 5-hour window
    std::optional<double> updated;
    bool operator==(const Seen&) const = default;
};

// Counts what the scan thread hands over, so a test can wait for one more publication even when
// the loop already ran it while advancing its clock.
struct CountingLoop : ManualLoop {
    std::atomic<int> posts = 0;
    void post(std::function<void()> work) override {
        ManualLoop::post(std::move(work));
        ++posts;
    }
};

struct StoreTest : ::testing::Test {
    TempHome home;
    CountingLoop loop;
    int awaited = 0;
    Defaults defaults{brimwell::platform::Paths::settingsFile()};
    double now = 1'750'000'000;
    std::optional<Store> store;
    std::vector<Seen> seen;
    brimwell::platform::Subscription subscription;

    void start(Store::History history = Store::History::kept) {
        store.emplace(
            loop, defaults, [this] { return now; }, std::vector<std::filesystem::path>{},
            brimwell::platform::Paths::historyFile(), history);
        subscription = store->observe([this] {
            const auto& limits = store->limits();
            seen.push_back({store->recs().size(), store->fileCount(),
                            limits && limits->fiveHour ? std::optional(limits->fiveHour->percent)
                                                       : std::nullopt,
                            store->updated()});
        });
    }
    // Runs the publication of one scan on the main loop.
    void published() {
        ++awaited;
        // `posts` counts after the work is queued, so once it is reached the work is there.
        // Waiting on the queue instead would race with the count.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (loop.posts < awaited && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_GE(loop.posts, awaited);
        loop.runPending();
    }
    // Runs the main loop's work until `done` holds or `seconds` pass; whether it held.
    bool within(double seconds, const std::function<bool()>& done) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            loop.runPending();
            if (done()) return true;
            const double left =
                std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0) return false;
            loop.waitForPost(std::min(left, 0.02));
        }
    }
    void log(const std::string& relative, const std::string& bytes) {
        brimwell::test::appendFile(home.claude() / "projects" / relative, bytes);
    }
    void writeLimits(double percent, const std::string& name = "limits.json") {
        home.write(
            ".claude/quillmark/" + name,
            R"({"rate_limits":{"five_hour":{"used_percentage":)" + std::to_string(percent) + "}}}");
    }
    void ownTokensPerDay(double millions) {
        defaults.set(Keys::ownOn, true);
        defaults.set(Keys::ownUnit, "tokens");
        defaults.set(Keys::ownAmount, millions);
    }
};

ReplyLine replyAt(double date, const std::string& id) {
    ReplyLine r;
    r.id = id;
    char stamp[40];
    const time_t seconds = static_cast<time_t>(date);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S.000Z", gmtime(&seconds));
    r.timestamp = stamp;
    return r;
}

}  // namespace

TEST_F(StoreTest, StartsEmptyThenPublishesEachPropertyAfterItsSignal) {
    writeLimits(40);
    log("p/s.jsonl", replyAt(now - 60, "a").line() + replyAt(now - 30, "b").line());
    start();
    EXPECT_TRUE(store->recs().empty());
    EXPECT_FALSE(store->updated());
    EXPECT_EQ(store->fileCount(), 0);
    ASSERT_TRUE(store->limits());  // read directly at construction
    EXPECT_EQ(store->limits()->fiveHour->percent, 40);
    EXPECT_EQ(loop.timerCount(), 1u);

    // The first scan: the limits are unchanged, so they are not assigned.
    published();
    const double first = now;
    EXPECT_EQ(seen,
              (std::vector<Seen>{
                  {0, 0, 40, std::nullopt}, {2, 0, 40, std::nullopt}, {2, 1, 40, std::nullopt}}));
    EXPECT_EQ(store->updated(), first);
    EXPECT_EQ(store->today().replies, 2);
    EXPECT_EQ(store->lastDays(7).back().total, 200);

    // recs, then fileCount, then limits, then updated; each signal before its assignment.
    seen.clear();
    writeLimits(41);
    log("q/t.jsonl", replyAt(now - 10, "c").line());
    now += 20;
    store->scan();
    published();
    EXPECT_EQ(seen,
              (std::vector<Seen>{
                  {2, 1, 40, first}, {3, 1, 40, first}, {3, 2, 40, first}, {3, 2, 41, first}}));
    EXPECT_EQ(store->updated(), now);

    // Nothing new: only `updated` is assigned.
    seen.clear();
    now += 20;
    store->scan();
    published();
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(store->updated(), now);
}

TEST_F(StoreTest, WithoutALogFolderUpdatedStillAdvances) {
    start();
    for (int i = 0; i < 2; ++i) {
        published();  // the first scan, then the timer's
        // The first also says that Claude Code's folder is missing.
        EXPECT_EQ(seen.size(), i == 0 ? 2u : 1u);
        EXPECT_EQ(store->updated(), now);
        EXPECT_EQ(store->fileCount(), 0);
        EXPECT_TRUE(store->recs().empty());
        seen.clear();
        now += 20;
        loop.advance(20);
    }
}

TEST_F(StoreTest, TheTimerScansEveryTwentySecondsAndSeesNewLines) {
    start();
    published();
    log("p/s.jsonl", replyAt(now, "a").line());
    loop.advance(19.9);
    EXPECT_FALSE(loop.waitForPost(0.05));
    EXPECT_TRUE(store->recs().empty());
    loop.advance(0.1);
    published();
    EXPECT_EQ(store->recs().size(), 1u);
    EXPECT_EQ(store->fileCount(), 1);
}

TEST_F(StoreTest, OwnLimitStandsInWhenTheFileReportsNothing) {
    log("p/s.jsonl", replyAt(now - 10, "a").line());  // 100 tokens
    ownTokensPerDay(0.0001);                          // 100 tokens a day
    start();
    EXPECT_FALSE(store->limits());  // the own limit waits for the first scan
    published();
    ASSERT_TRUE(store->limits() && store->limits()->budget);
    EXPECT_TRUE(store->limits()->budget->own);
    EXPECT_EQ(store->limits()->budget->w.percent, 100);

    writeLimits(12);  // a reported limit takes over at the next scan
    store->scan();
    published();
    ASSERT_TRUE(store->limits() && store->limits()->fiveHour);
    EXPECT_EQ(store->limits()->fiveHour->percent, 12);
}

TEST_F(StoreTest, SettingsChangesActOnlyWhenTheOwnLimitSignatureChanges) {
    start();
    published();
    ASSERT_FALSE(store->limits());

    // The first change of any setting computes the limits; none are in force yet.
    seen.clear();
    defaults.set(Keys::showChart, false);
    EXPECT_TRUE(seen.empty());

    // The signature is recorded: an unrelated change neither reloads the file nor assigns.
    writeLimits(30);
    defaults.set(Keys::showModels, false);
    EXPECT_FALSE(store->limits());
    EXPECT_TRUE(seen.empty());

    // An own-limit setting changes the signature: the file is read again.
    defaults.set(Keys::ownPeriod, "week");
    ASSERT_TRUE(store->limits());
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(StoreTest, EachOwnAmountChangeReassignsTheLimits) {
    ownTokensPerDay(5);
    start();
    published();
    seen.clear();
    for (double amount : {6.0, 5.0}) {
        defaults.set(Keys::ownAmount, amount);
        ASSERT_TRUE(store->limits() && store->limits()->budget);
        EXPECT_EQ(store->limits()->budget->limit, amount * 1e6);
    }
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(StoreTest, AnotherClaudeFolderIsCountedWithItsLimitsBesideTheHistory) {
    const auto follow = brimwell::platform::Setting::followClaudeDir(defaults);
    writeLimits(40);
    log("p/s.jsonl", replyAt(now - 60, "a").line());
    const auto elsewhere = home.path() / "claude-work";
    home.write("claude-work/projects/p/s.jsonl",
               replyAt(now - 50, "b").line() + replyAt(now - 40, "c").line());
    home.write("claude-work/quillmark/limits.json",
               R"({"rate_limits":{"five_hour":{"used_percentage":70}}})");
    start();
    published();
    EXPECT_EQ(store->recs().size(), 1u);

    defaults.set(Keys::claudeDir, elsewhere.string());
    EXPECT_EQ(store->roots().front(), elsewhere / "projects");
    published();
    // The first folder's reply stays counted: it is in the history of this machine.
    EXPECT_EQ(store->recs().size(), 3u);
    EXPECT_EQ(store->limits()->fiveHour->percent, 70);

    // Back to ~/.claude: its reply once, though it was counted before.
    defaults.remove(Keys::claudeDir);
    published();
    EXPECT_EQ(store->recs().size(), 3u);
    EXPECT_EQ(store->limits()->fiveHour->percent, 40);
}

TEST_F(StoreTest, AReplyThatGrowsInALaterScanIsPublishedAtItsNewSize) {
    StreamedReply streamed;
    streamed.reply = replyAt(now - 60, "a");  // input 10, cache 30 and 40
    const auto lines = streamed.lines();      // output 3, 9, 159
    log("p/s.jsonl", lines[0]);
    ownTokensPerDay(0.001);  // 1,000 tokens a day
    start();
    published();
    EXPECT_EQ(store->totals(std::nullopt).output, 3);
    EXPECT_EQ(store->limits()->budget->used, 83);

    seen.clear();
    log("p/s.jsonl", lines[1] + lines[2]);
    store->scan();
    published();
    ASSERT_EQ(seen.size(), 3u);  // recs, limits, updated
    const Totals all = store->totals(std::nullopt);
    EXPECT_EQ(all.output, 159);
    EXPECT_EQ(all.replies, 1);
    EXPECT_EQ(store->lastDays(7).back().output, 159);
    EXPECT_EQ(store->byModel(now - 3600).front().second, 239);
    EXPECT_EQ(store->limits()->budget->used, 239);
}

TEST_F(StoreTest, FollowingShowsChangesWithoutTheTimer) {
    // No ~/.claude yet: the log folder and the limits folder appear while the store follows.
    start();
    store->follow();
    ASSERT_TRUE(within(30, [&] { return store->updated().has_value(); }));

    log("p/s.jsonl", replyAt(now - 60, "a").line());
    EXPECT_TRUE(within(30, [&] { return store->recs().size() == 1; })) << "a new log folder";
    log("p/s.jsonl", replyAt(now - 50, "b").line());
    EXPECT_TRUE(within(30, [&] { return store->recs().size() == 2; })) << "a line appended";
    log("q/s2.jsonl", replyAt(now - 40, "c").line());
    EXPECT_TRUE(within(30, [&] { return store->recs().size() == 3; })) << "a new project";
    log("q/s2/subagents/agent-1.jsonl", replyAt(now - 30, "d").line());
    EXPECT_TRUE(within(30, [&] { return store->recs().size() == 4; })) << "a new session folder";
    log("q/s2/subagents/agent-1.jsonl", replyAt(now - 20, "e").line());
    EXPECT_TRUE(within(30, [&] { return store->recs().size() == 5; })) << "in that folder";

    // The status line swaps each new limits file in; the first comes with its folder.
    for (const double percent : {42.0, 43.0}) {
        writeLimits(percent, ".limits.json.tmp");
        std::filesystem::rename(home.claude() / "quillmark" / ".limits.json.tmp",
                                home.claude() / "quillmark" / "limits.json");
        EXPECT_TRUE(within(30, [&] {
            const auto& limits = store->limits();
            return limits && limits->fiveHour && limits->fiveHour->percent == percent;
        })) << percent;
    }
    EXPECT_EQ(loop.now(), 0);  // the loop's clock never moved: no timer fired
}

TEST_F(StoreTest, AWatcherThatFailsIsReplacedAtTheTimersNextFiring) {
    log("p/s.jsonl", replyAt(now - 60, "a").line());
    start();
    store->follow();
    ASSERT_TRUE(within(30, [&] { return store->recs().size() == 1; }));
    log("p/s.jsonl", replyAt(now - 50, "b").line());
    ASSERT_TRUE(within(30, [&] { return store->recs().size() == 2; })) << "the watcher works";

    const int posts = loop.posts;
    {
        brimwell::test::PollFails fails;
        // A folder appearing wakes the watcher's thread, whose next wait fails. Until the
        // limit is lifted, nothing here runs the scan that the watcher asks for.
        ::mkdir((home.claude() / "projects" / "new").c_str(), 0755);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (loop.posts == posts && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_GT(loop.posts, posts) << "it asks for a scan: anything may have changed";
    }
    // The timer's next firing looks at the whole tree and starts a new watcher, which sees the
    // next line without another firing.
    loop.advance(20);
    const double fired = loop.now();
    log("p/s.jsonl", replyAt(now - 40, "c").line());
    EXPECT_TRUE(within(30, [&] { return store->recs().size() == 3; }));
    EXPECT_EQ(loop.now(), fired);
}

TEST_F(StoreTest, ClaudeCodesFolderMissingIsSaidUntilItAppears) {
    start();
    published();
    EXPECT_EQ(store->logProblem(), "No Claude Code logs under ~/.claude: the folder doesn't exist");
    log("p/s.jsonl", replyAt(now - 60, "a").line());
    store->scan();
    published();
    EXPECT_EQ(store->recs().size(), 1u);
    EXPECT_EQ(store->logProblem(), std::nullopt);
}

TEST_F(StoreTest, GoingAwayWithScansQueuedIsSafe) {
    log("p/s.jsonl", replyAt(now, "a").line());
    start();
    store->follow();
    for (int i = 0; i < 5; ++i) store->scan();
    store.reset();
    loop.waitForPost(0.2);
    loop.runPending();  // results of scans that finished are dropped
    EXPECT_TRUE(seen.empty());
}

TEST_F(StoreTest, AfterARestartLogsDeletedSinceLeaveEveryNumberAsItWas) {
    StreamedReply streamed;
    streamed.reply = replyAt(now - 3 * 86400, "a");
    log("-home-ann-src-app/s.jsonl", streamed.text() + replyAt(now - 60, "b").line());
    log("-home-ann-notes/t.jsonl", replyAt(now - 2 * 86400, "c").line());
    start();
    published();
    const Totals all = store->totals(std::nullopt);
    const auto days = store->lastDays(7);
    const auto projects = Aggregates::byProject(store->recs(), now - 7 * 86400);
    ASSERT_EQ(all.replies, 3);
    ASSERT_EQ(projects.size(), 2u);
    store.reset();  // waits for the scan's write

    // Claude Code's clean-up removes every session log.
    std::filesystem::remove_all(home.claude() / "projects");
    awaited = 0;
    loop.posts = 0;
    start();
    published();
    EXPECT_EQ(store->totals(std::nullopt), all);
    EXPECT_EQ(store->lastDays(7), days);
    EXPECT_EQ(Aggregates::byProject(store->recs(), now - 7 * 86400), projects);
    EXPECT_EQ(store->fileCount(), 0);
    EXPECT_FALSE(store->historyNotice());
}

TEST_F(StoreTest, AStoreThatOnlyReadsTheHistoryCountsItAndNeverWritesIt) {
    // The tray counted a reply whose log Claude Code has deleted since.
    log("p/old.jsonl", replyAt(now - 3600, "a").line());
    start();
    published();
    store.reset();
    std::filesystem::remove(home.claude() / "projects" / "p" / "old.jsonl");
    // Two replies: a new log that gets the deleted one's inode differs from its mark in size,
    // whatever the file clock says.
    log("p/s.jsonl", replyAt(now - 60, "b").line() + replyAt(now - 50, "c").line());
    awaited = 0;
    loop.posts = 0;
    start(Store::History::read);
    published();
    EXPECT_EQ(store->recs().size(), 3u);
    log("p/s.jsonl", replyAt(now - 30, "d").line());
    store->scan();
    published();
    EXPECT_EQ(store->recs().size(), 4u);
    store.reset();
    // Written by the first store alone.
    EXPECT_EQ(Ledger::read(brimwell::platform::Paths::historyFile()).replies.size(), 1u);
}

TEST_F(StoreTest, ADamagedHistoryIsSetAsideRecountedFromTheLogsAndSaidOnce) {
    log("p/s.jsonl", replyAt(now - 60, "a").line() + replyAt(now - 50, "b").line());
    home.write(".local/share/brimwell/history.sqlite", std::string(4096, '\x7f'));
    start();
    published();
    EXPECT_EQ(store->recs().size(), 2u);
    ASSERT_TRUE(store->historyNotice());
    EXPECT_NE(store->historyNotice()->find("set aside as history.sqlite.broken-"),
              std::string::npos);
    store->dismissHistoryNotice();
    store->scan();
    published();
    EXPECT_FALSE(store->historyNotice());
    store.reset();

    // The new history holds what the logs held.
    std::filesystem::remove_all(home.claude() / "projects");
    awaited = 0;
    loop.posts = 0;
    start();
    published();
    EXPECT_EQ(store->recs().size(), 2u);
}
