/*
 * Checks where Paths puts Brimwell's and Claude Code's folders under a temporary home, and how
 * environment variables and an explicit choice move them. The Claude folder comes from
 * chooseClaudeDir first, then CLAUDE_CONFIG_DIR, then ~/.claude. claudeDirFrom and shown convert
 * between setting text and paths, and logRoots lists the log folders without reading any folder
 * twice.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <vector>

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
    // A relative XDG_CONFIG_HOME is ignored in favour of ~/.config, and without XDG_RUNTIME_DIR
    // the runtime folder falls back to the cache folder.
    setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    EXPECT_EQ(Paths::configDir(), home.path() / ".config/brimwell");
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(Paths::runtimeDir(), home.path() / ".cache/brimwell");
}

TEST(Paths, ClaudeFolderIsTheChosenOneElseTheVariableElseTheHomeOne) {
    brimwell::test::TempHome home;
    const auto elsewhere = home.path() / "elsewhere";
    EXPECT_EQ(Paths::claudeDir(), home.claude());
    // The trailing slash is dropped, so the result compares equal to the bare path.
    setenv("CLAUDE_CONFIG_DIR", (elsewhere.string() + "/").c_str(), 1);
    EXPECT_EQ(Paths::claudeDir(), elsewhere);
    EXPECT_EQ(Paths::quillmarkDir(), elsewhere / "quillmark");
    Paths::chooseClaudeDir(home.path() / "chosen");
    EXPECT_EQ(Paths::claudeDir(), home.path() / "chosen");
    // defaultClaudeDir ignores the choice and still reports the variable's folder.
    EXPECT_EQ(Paths::defaultClaudeDir(), elsewhere);
    Paths::chooseClaudeDir(std::nullopt);
    EXPECT_EQ(Paths::claudeDir(), elsewhere);
    unsetenv("CLAUDE_CONFIG_DIR");
    EXPECT_EQ(Paths::claudeDir(), home.claude());

    // The folder a setting names.
    EXPECT_EQ(Paths::claudeDirFrom("~"), home.path());
    // A tilde expands to home and .. is resolved lexically; empty, relative and ~user texts give
    // nullopt.
    EXPECT_EQ(Paths::claudeDirFrom("~/work/../claude/"), home.path() / "claude");
    EXPECT_EQ(Paths::claudeDirFrom("/srv/claude"), "/srv/claude");
    EXPECT_EQ(Paths::claudeDirFrom(""), std::nullopt);
    EXPECT_EQ(Paths::claudeDirFrom("relative/claude"), std::nullopt);
    EXPECT_EQ(Paths::claudeDirFrom("~other/claude"), std::nullopt);

    EXPECT_EQ(Paths::shown(home.claude()), "~/.claude");
    EXPECT_EQ(Paths::shown(home.path()), "~");
    EXPECT_EQ(Paths::shown("/srv/claude/"), "/srv/claude");
    // Home is shortened to ~ only at a path-component boundary, so a sibling whose name merely
    // begins with home's name stays whole.
    EXPECT_EQ(Paths::shown(home.path().string() + "x/claude"), home.path().string() + "x/claude");

    EXPECT_EQ(Paths::managedSettingsFile(), home.managed());
    unsetenv("BRIMWELL_MANAGED_SETTINGS");
    EXPECT_EQ(Paths::managedSettingsFile(), "/etc/claude-code/managed-settings.json");
}

TEST(Paths, LogsComeFromTheClaudeFolderAndTheOlderConfigFolderWhenItIsAnother) {
    brimwell::test::TempHome home;
    const auto older = home.config() / "claude" / "projects";
    EXPECT_EQ(Paths::logRoots(), (std::vector{home.claude() / "projects", older}));

    // The older folder in use: read once.
    Paths::chooseClaudeDir(home.config() / "claude");
    EXPECT_EQ(Paths::logRoots(), (std::vector{older}));

    // The same folder under another name: read once.
    Paths::chooseClaudeDir(std::nullopt);
    std::filesystem::create_directories(older);
    // The symlink makes ~/.claude and the older config folder one directory, so logRoots keeps
    // only the first name.
    std::filesystem::create_directory_symlink(home.config() / "claude", home.claude());
    EXPECT_EQ(Paths::logRoots(), (std::vector{home.claude() / "projects"}));
}
