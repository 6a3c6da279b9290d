#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/Paths.h"
#include "support/TempHome.h"

using namespace brimwell::platform;

TEST(Paths, FollowHomeAndXdgWhenAsked) {
    brimwell::test::TempHome home;
    EXPECT_EQ(Paths::projectsDir(), home.path() / ".claude/projects");
    EXPECT_EQ(Paths::quillmarkDir(), home.path() / ".claude/quillmark");
    EXPECT_EQ(Paths::settingsFile(), home.path() / ".config/brimwell/settings.json");
    EXPECT_EQ(Paths::autostartFile(), home.path() / ".config/autostart/brimwell.desktop");
    EXPECT_EQ(Paths::stateDir(), home.path() / ".local/state/brimwell");
    unsetenv("XDG_STATE_HOME");
    EXPECT_EQ(Paths::stateDir(), home.path() / ".local/state/brimwell");
    setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    EXPECT_EQ(Paths::configDir(), home.path() / ".config/brimwell");
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(Paths::runtimeDir(), home.path() / ".cache/brimwell");
}
