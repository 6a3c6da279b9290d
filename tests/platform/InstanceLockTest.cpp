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

}  // namespace
}  // namespace brimwell::platform
