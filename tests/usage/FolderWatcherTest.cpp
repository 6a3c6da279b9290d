#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "PollFails.h"
#include "support/TempHome.h"
#include "usage/FolderWatcher.h"

using brimwell::usage::FolderWatcher;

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

}  // namespace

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
