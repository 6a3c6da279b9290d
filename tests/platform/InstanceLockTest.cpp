/*
 * Checks that InstanceLock::take lets only one process hold the lock at a time, as seen from
 * another process. A forked child tries to take the lock and reports the result through its exit
 * status. The tests cover release when the holder leaves scope and the fallback from the runtime
 * folder to the cache folder. They also cover the case where neither folder can hold the file:
 * take still returns a lock, and it carries a problem message.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/InstanceLock.h"
#include "support/TempHome.h"

namespace brimwell::platform {
namespace {

// Whether a fresh process could take the lock now.
bool anotherProcessCouldTake() {
    const pid_t child = fork();
    // The child leaves with _exit, so it runs none of the parent's atexit handlers or static
    // destructors; exit status 0 means it got the lock.
    if (child == 0) _exit(InstanceLock::take() ? 0 : 1);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(InstanceLockTest, OneHolderAtATimeUntilItGoes) {
    test::TempHome home;
    {
        auto lock = InstanceLock::take();
        ASSERT_TRUE(lock);
        EXPECT_FALSE(anotherProcessCouldTake());
    }
    // Once the block's lock is destroyed the child can take it, so the holder going out of scope
    // is what frees the lock.
    EXPECT_TRUE(anotherProcessCouldTake());
}

TEST(InstanceLockTest, FallsBackToTheCacheFolderWithoutARuntimeFolder) {
    test::TempHome home;
    unsetenv("XDG_RUNTIME_DIR");
    auto lock = InstanceLock::take();
    ASSERT_TRUE(lock);
    EXPECT_TRUE(std::filesystem::exists(home.path() / ".cache" / "brimwell" / "brimwell.lock"));
    EXPECT_FALSE(anotherProcessCouldTake());
}

TEST(InstanceLockTest, CacheFolderHoldsTheLockWhenTheRuntimeFolderCannot) {
    test::TempHome home;
    // A runtime folder that is no folder fails for every user, root included.
    setenv("XDG_RUNTIME_DIR", home.write("not-a-folder", "").c_str(), 1);
    {
        auto lock = InstanceLock::take();
        ASSERT_TRUE(lock);
        EXPECT_EQ(lock->problem(), std::nullopt);
        EXPECT_TRUE(std::filesystem::exists(home.path() / ".cache" / "brimwell" / "brimwell.lock"));
        EXPECT_FALSE(anotherProcessCouldTake());
    }
    // Neither can: the lock is taken without a file, and says why.
    setenv("XDG_CACHE_HOME", home.write("no-cache", "").c_str(), 1);
    auto lock = InstanceLock::take();
    ASSERT_TRUE(lock);
    ASSERT_TRUE(lock->problem());
    EXPECT_EQ(*lock->problem(), "Brimwell can't take its lock against a second copy (" +
                                    (home.path() / "not-a-folder/brimwell.lock").string() +
                                    ": Not a directory; " +
                                    (home.path() / "no-cache/brimwell/brimwell.lock").string() +
                                    ": Not a directory); it runs without it");
}

}  // namespace
}  // namespace brimwell::platform
