#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "PollFails.h"
#include "support/TempHome.h"
#include "usage/FolderWatcher.h"

using brimwell::usage::FolderWatcher;

namespace {

// How many more watches the kernel gives before it says the user's limit is reached (ENOSPC);
// below zero, no limit but the kernel's own.
std::atomic<int> watchesLeft = -1;

}  // namespace

// Stands in for the C library's function in this test program, so that a test can reach the
// watch limit without lowering it for the whole machine.
extern "C" int inotify_add_watch(int fd, const char* name, uint32_t mask) noexcept {
    using Add = int (*)(int, const char*, uint32_t);
    static const auto real = reinterpret_cast<Add>(dlsym(RTLD_NEXT, "inotify_add_watch"));
    int left = watchesLeft.load();
    while (left >= 0) {
        if (left == 0) {
            errno = ENOSPC;
            return -1;
        }
        if (watchesLeft.compare_exchange_weak(left, left - 1)) break;
    }
    return real(fd, name, mask);
}

namespace {

// Whether `done` holds within `seconds`.
bool within(double seconds, const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The calls a watcher made, in order. While `hold` is set, the watcher's thread stays in its
// next call until `release`.
struct Calls {
    struct Call {
        std::vector<std::string> folders;
        bool anywhere;
    };

    FolderWatcher::Changed record() {
        return [this](std::vector<std::string> folders, bool anywhere) {
            std::unique_lock lock(mutex);
            calls.push_back({std::move(folders), anywhere});
            released.wait(lock, [this] { return !held; });
        };
    }
    // The call after the first `seen`, once it came (within a generous bound).
    std::optional<Call> after(size_t seen) {
        if (!within(30, [&] { return count() > seen; })) return std::nullopt;
        std::lock_guard lock(mutex);
        return calls[seen];
    }
    size_t count() {
        std::lock_guard lock(mutex);
        return calls.size();
    }
    void hold() {
        std::lock_guard lock(mutex);
        held = true;
    }
    void release() {
        {
            std::lock_guard lock(mutex);
            held = false;
        }
        released.notify_all();
    }

    std::mutex mutex;
    std::condition_variable released;
    std::vector<Call> calls;
    bool held = false;
};

void touch(const std::filesystem::path& path) {
    std::ofstream(path) << "{}\n";
}

using Folders = std::vector<std::string>;

}  // namespace

// A burst of changes makes one call naming the folders where a log, the limits file or a folder
// changed; other files do not count. The burst settles for half a second, so that every change
// below falls into it.
TEST(FolderWatcher, TellsTheFoldersWhereWhatMattersChanged) {
    brimwell::test::TempHome home;
    const auto a = home.path() / "a", b = home.path() / "b", c = home.path() / "c";
    for (const auto& folder : {a, b, c}) std::filesystem::create_directories(folder);
    struct Case {
        const char* what;
        std::function<void()> change;
        Folders folders;
    };
    const Case cases[] = {
        {"a log appended to, a note beside another",
         [&] {
             touch(b / "notes.txt");
             std::ofstream(a / "s.jsonl", std::ios::app) << "{}\n";
         },
         {a.string()}},
        {"the limits file replaced",
         [&] {
             touch(c / "limits.json.tmp");
             std::filesystem::rename(c / "limits.json.tmp", c / "limits.json");
         },
         {c.string()}},
        {"a log removed and a folder created",
         [&] {
             std::filesystem::remove(a / "s.jsonl");
             std::filesystem::create_directory(b / "sub");
         },
         {a.string(), b.string()}},
    };
    Calls calls;
    FolderWatcher watcher(calls.record(), 0.5, 0.01);
    watcher.watch({a.string(), b.string(), c.string()});
    const auto fresh = calls.after(0);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->folders, (Folders{a.string(), b.string(), c.string()}))
        << "folders watched for the first time are told";
    EXPECT_TRUE(watcher.complete());
    for (const Case& step : cases) {
        const size_t seen = calls.count();
        step.change();
        const auto call = calls.after(seen);
        ASSERT_TRUE(call) << step.what;
        EXPECT_FALSE(call->anywhere) << step.what;
        EXPECT_EQ(call->folders, step.folders) << step.what;
    }
}

// When the kernel's queue overflows while the thread is busy, changes were lost: the call says
// anything may have changed, and the watcher is no longer complete.
TEST(FolderWatcher, AnOverflowSaysAnythingMayHaveChanged) {
    brimwell::test::TempHome home;
    const auto logs = home.path() / "logs";
    std::filesystem::create_directories(logs);
    int queued = 16384;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queued;
    Calls calls;
    calls.hold();
    FolderWatcher watcher(calls.record(), 0.01, 0.01);
    watcher.watch({logs.string()});
    ASSERT_TRUE(calls.after(0)) << "the thread now waits in its first call";
    for (int i = 0; i <= queued; ++i) {
        const std::string name = (logs / ("s" + std::to_string(i) + ".jsonl")).string();
        ::close(::open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
    }
    calls.release();
    EXPECT_TRUE(within(30, [&] { return !watcher.complete(); }));
    const auto call = calls.after(1);
    ASSERT_TRUE(call);
    EXPECT_TRUE(call->anywhere);
    EXPECT_FALSE(watcher.failed());
}

// Once the user's limit of watches is reached, the folders left over go unwatched and the watcher
// says it is not complete; those it watches still tell. With watches to spare again, the next
// watch takes the rest in.
TEST(FolderWatcher, AWatchLimitReachedLeavesTheRestUnwatchedUntilTheNextWatch) {
    brimwell::test::TempHome home;
    const auto a = home.path() / "a", b = home.path() / "b", c = home.path() / "c";
    for (const auto& folder : {a, b, c}) std::filesystem::create_directories(folder);
    Calls calls;
    FolderWatcher watcher(calls.record(), 0.01, 0.01);
    watchesLeft = 1;
    watcher.watch({a.string(), b.string(), c.string()});
    watchesLeft = -1;
    EXPECT_FALSE(watcher.complete());
    const auto fresh = calls.after(0);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->folders, Folders{a.string()});
    touch(a / "s.jsonl");
    const auto changed = calls.after(1);
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->folders, Folders{a.string()});

    const size_t seen = calls.count();
    watcher.watch({a.string(), b.string(), c.string()});
    EXPECT_TRUE(watcher.complete());
    const auto rest = calls.after(seen);
    ASSERT_TRUE(rest);
    EXPECT_EQ(rest->folders, (Folders{b.string(), c.string()}));
}

// A folder removed under the watcher makes a call that says anything may have changed. Watched
// again, the missing folder is watched through its parent until it comes back; the other folder
// keeps telling its own changes.
TEST(FolderWatcher, AFolderRemovedUnderItIsWatchedThroughItsParentUntilItComesBack) {
    brimwell::test::TempHome home;
    const auto projects = home.path() / "projects";
    const auto gone = projects / "gone", kept = projects / "kept";
    for (const auto& folder : {gone, kept}) std::filesystem::create_directories(folder);
    touch(gone / "s.jsonl");
    Calls calls;
    FolderWatcher watcher(calls.record(), 0.01, 0.01);
    const Folders folders{gone.string(), kept.string()};
    watcher.watch(folders);
    ASSERT_TRUE(calls.after(0));

    std::filesystem::remove_all(gone);
    // Removing the log may make a call of its own before the folder's watch goes.
    ASSERT_TRUE(within(30, [&] {
        std::lock_guard lock(calls.mutex);
        return calls.calls.size() > 1 && calls.calls.back().anywhere;
    }));
    size_t seen = calls.count();
    watcher.watch(folders);
    EXPECT_TRUE(watcher.complete()) << "the missing folder is watched through its parent";
    const auto parent = calls.after(seen);
    ASSERT_TRUE(parent);
    EXPECT_TRUE(parent->anywhere) << "a parent watched anew may have seen anything arrive";

    seen = calls.count();
    touch(kept / "s.jsonl");
    const auto own = calls.after(seen);
    ASSERT_TRUE(own);
    EXPECT_FALSE(own->anywhere);
    EXPECT_EQ(own->folders, Folders{kept.string()});

    seen = calls.count();
    std::filesystem::create_directory(gone);
    const auto back = calls.after(seen);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->anywhere) << "the parent cannot tell which folder came";
}

TEST(FolderWatcher, AWaitThatFailsEndsTheClaimOfCoverageAndSaysAnythingMayHaveChanged) {
    brimwell::test::TempHome home;
    const auto logs = home.path() / "logs";
    std::filesystem::create_directories(logs);
    std::atomic<int> calls = 0, anywhere = 0;
    FolderWatcher watcher(
        [&](std::vector<std::string>, bool everywhere) {
            ++calls;
            if (everywhere) ++anywhere;
        },
        0.01, 0.01);
    watcher.watch({logs.string()});
    ASSERT_TRUE(within(30, [&] { return calls == 1; })) << "the fresh folder is told";
    ASSERT_TRUE(watcher.complete());
    {
        brimwell::test::PollFails fails;
        // A folder appearing wakes the thread (making it opens no descriptor); its next wait
        // fails.
        ::mkdir((logs / "new").c_str(), 0755);
        EXPECT_TRUE(within(30, [&] { return !watcher.complete(); }));
    }
    EXPECT_TRUE(watcher.failed());
    EXPECT_TRUE(within(30, [&] { return anywhere == 1; }));
    watcher.watch({logs.string(), (logs / "new").string()});
    EXPECT_FALSE(watcher.complete()) << "nothing is watched any more";
}
