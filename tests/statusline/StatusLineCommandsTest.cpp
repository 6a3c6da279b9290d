/*
 * Runs the built program as a separate process inside a temporary home to test its status-line
 * options end to end: reporting state, installing the script and setting, and removing them. Each
 * test finds the settings, script and helper folder through StatusLineSetup's paths and checks
 * exact output, error text and exit code. Install must keep the user's earlier status line
 * working. Remove must give back the original bytes when the file is unchanged, or its value when
 * it was rewritten, and failures must leave the settings untouched.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "limits/Limits.h"
#include "statusline/ExactJson.h"
#include "statusline/StatusLineSetup.h"
#include "support/Process.h"
#include "support/TempHome.h"

using namespace brimwell;
using statusline::ExactJson::parse;
using test::readFile;
using test::TempHome;
namespace fs = std::filesystem;
namespace Setup = statusline::StatusLineSetup;

namespace {

// Path of the built program as set by the build; a test may pass a relocated copy to runProgram
// instead.
const std::string kProgram = BRIMWELL_PROGRAM;

const char* const kInstalledText =
    "Done. Your usage appears the next time Claude Code updates its status line (within a "
    "minute while it's open).\n";
const char* const kRemovedText = "Removed. Your settings are back the way they were.\n";

// Runs the program with one option and empty standard input, returning its exit status and both
// output streams.
test::Finished runProgram(const std::string& option, const std::string& program = kProgram) {
    return test::run({program, option}, "");
}

}  // namespace

TEST(StatusLineCommands, InstallRunRemoveGivesBackTheOriginalFile) {
    TempHome home;
    const std::string original = readFile(BRIMWELL_TEST_DATA "/settings.json");
    ASSERT_FALSE(original.empty());
    home.write(".claude/settings.json", original);
    // The user's own status line, which must keep showing.
    home.write(".claude/statusline-command.sh",
               "input=$(cat)\nprintf '[%s] %s' \"$(basename \"$PWD\")\" \"${#input}\"\n");

    // The settings already hold a status line of their own, so the state word is "other"; the
    // first output line is always the state word and the second its explanation.
    auto state = runProgram("--status-line-state");
    EXPECT_EQ(state.status, 0);
    EXPECT_EQ(state.out,
              "other\nTurning this on keeps your current status line; it looks the same in "
              "Claude Code.\n");

    auto installed = runProgram("--install-status-line");
    EXPECT_EQ(installed.status, 0);
    EXPECT_EQ(installed.out, kInstalledText);
    EXPECT_EQ(installed.err, "");
    EXPECT_EQ(runProgram("--status-line-state").out,
              "installed\nClaude Code reports your 5-hour and weekly usage to Brimwell.\n");

    // Claude Code runs the configured command through the shell, "~" and all.
    auto settings = parse(readFile(Setup::settingsPath()), "settings");
    // The installed command is read back from the settings and run the way the host runs it,
    // through /bin/sh -c, so a "~" in it is expanded by the shell.
    const std::string command = settings["statusLine"]["command"];
    const std::string input =
        R"({"rate_limits":{"five_hour":{"used_percentage":61,"resets_at":1765650000}}})";
    auto shown = test::run({"/bin/sh", "-c", command}, input);
    EXPECT_EQ(shown.status, 0);
    // The earlier script prints the folder name and the input's length, so a match proves the new
    // command handed the whole input on to the user's own status line.
    EXPECT_EQ(shown.out,
              "[" + fs::current_path().filename().string() + "] " + std::to_string(input.size()));
    // The same run also recorded the 61 percent five-hour figure in the limits file.
    auto limits = limits::Limits::load();
    ASSERT_TRUE(limits);
    EXPECT_EQ(limits->fiveHour->percent, 61);

    auto removed = runProgram("--remove-status-line");
    EXPECT_EQ(removed.status, 0);
    EXPECT_EQ(removed.out, kRemovedText);
    // Unchanged since install, the file comes back byte for byte, and the state returns to its
    // first answer.
    EXPECT_EQ(readFile(Setup::settingsPath()), original);
    EXPECT_FALSE(fs::exists(Setup::scriptPath()));
    EXPECT_EQ(runProgram("--status-line-state").out, state.out);
}

TEST(StatusLineCommands, UnsortedSettingsComeBackAsTheSameBytesOrTheSameValue) {
    TempHome home;
    const std::string original =
        "{\"theme\":\"light\",\"model\":\"sonnet\",\n\t\"env\": {\"B\": \"2\", \"A\": \"1\"},"
        "\"n\": 1.0e+3, \"big\": 18446744073709551616}";
    home.write(".claude/settings.json", original);
    // Untouched since install: the original bytes, from the backup.
    ASSERT_EQ(runProgram("--install-status-line").status, 0);
    ASSERT_EQ(runProgram("--remove-status-line").status, 0);
    EXPECT_EQ(readFile(Setup::settingsPath()), original);

    // Changed since install (here only re-indented): the same value, re-serialised.
    ASSERT_EQ(runProgram("--install-status-line").status, 0);
    // Rewriting the file as compact sorted JSON changes its bytes but not its value, so removal
    // can no longer put back the backup and must rewrite the current value instead.
    home.write(".claude/settings.json",
               statusline::ExactJson::dump(parse(readFile(Setup::settingsPath()), "s"), false));
    ASSERT_EQ(runProgram("--remove-status-line").status, 0);
    const std::string final = readFile(Setup::settingsPath());
    EXPECT_EQ(parse(final, "final"), parse(original, "original"));
    // The rewritten file is pretty-printed with two spaces, sorted keys and a final line break,
    // while 1.0e+3 and the large number keep their exact digits.
    EXPECT_EQ(final,
              "{\n  \"big\": 18446744073709551616,\n  \"env\": {\n    \"A\": \"1\",\n"
              "    \"B\": \"2\"\n  },\n  \"model\": \"sonnet\",\n  \"n\": 1.0e+3,\n"
              "  \"theme\": \"light\"\n}\n");
}

TEST(StatusLineCommands, WithoutSettingsInstallAndRemoveLeaveNoFile) {
    TempHome home;
    EXPECT_EQ(runProgram("--status-line-state").out,
              "none\nAdds a small script to ~/.claude and one setting so Claude Code can report "
              "your 5-hour and weekly usage.\n");
    EXPECT_EQ(runProgram("--install-status-line").status, 0);
    EXPECT_EQ(runProgram("--remove-status-line").status, 0);
    // With no settings file before install, removal deletes the file it created instead of leaving
    // a near-empty one behind.
    EXPECT_FALSE(fs::exists(Setup::settingsPath()));
}

TEST(StatusLineCommands, FailuresExitNonZeroWithTheReason) {
    TempHome home;
    // A valid JSON array is still the wrong format because the settings must be an object; both
    // commands exit 1, print only to stderr and leave the file as it was.
    const auto path = home.write(".claude/settings.json", "[1, 2]");
    for (const char* option : {"--install-status-line", "--remove-status-line"}) {
        SCOPED_TRACE(option);
        auto result = runProgram(option);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "Couldn't change Claude Code's settings: Couldn't read " +
                                  path.string() + ": the file isn't in the correct format\n");
    }
    EXPECT_EQ(readFile(path), "[1, 2]");
    auto state = runProgram("--status-line-state");
    EXPECT_EQ(state.status, 0);
    // State still exits 0 and reports the file as unreadable rather than failing.
    EXPECT_EQ(state.out,
              "unreadable\n~/.claude/settings.json couldn't be read, so it's left alone.\n");
}

TEST(StatusLineCommands, MissingScriptBesideTheProgramFailsBeforeTouchingSettings) {
    TempHome home;
    const std::string original = R"({"model": "opus"})";
    home.write(".claude/settings.json", original);
    // The program alone, without its script beside it or in its helper folder, where the
    // installed program looks.
    const fs::path alone = home.path() / "bin" / "brimwell";
    fs::create_directories(alone.parent_path());
    fs::copy_file(kProgram, alone);
    auto result = runProgram("--install-status-line", alone.string());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "Couldn't change Claude Code's settings: Couldn't read " +
                  (home.path() / "libexec" / "brimwell" / "quillmark-statusline.sh").string() +
                  ": No such file or directory\n");
    EXPECT_EQ(readFile(Setup::settingsPath()), original);
    EXPECT_FALSE(fs::exists(Setup::scriptPath()));
    // The helper folder exists after the failure, yet the settings and the installed script are
    // untouched.
    EXPECT_TRUE(fs::is_directory(home.claude() / "quillmark"));
}

TEST(StatusLineCommands, RemoveSaysWhatItDid) {
    TempHome home;
    home.write(".claude/settings.json", R"({"statusLine": {"command": "echo old"}})");
    // The settings hold a status line the program never installed, so remove changes nothing and
    // says so.
    auto nothing = runProgram("--remove-status-line");
    EXPECT_EQ(nothing.status, 0);
    EXPECT_EQ(nothing.out, "Nothing to remove: Brimwell's status line isn't installed.\n");
    EXPECT_EQ(readFile(Setup::settingsPath()), R"({"statusLine": {"command": "echo old"}})");

    ASSERT_EQ(runProgram("--install-status-line").status, 0);
    const std::string mine = R"({"statusLine": {"command": "echo NEW"}})";
    // Replacing the command after install makes the status line the user's own; remove then keeps
    // the settings but still deletes the script and the saved earlier command.
    home.write(".claude/settings.json", mine);
    auto left = runProgram("--remove-status-line");
    EXPECT_EQ(left.status, 0);
    EXPECT_EQ(left.out,
              "Claude Code's status line isn't Brimwell's any more, so your settings are left as "
              "they are. Brimwell's script and its saved copy of your earlier status line are "
              "deleted.\n");
    EXPECT_EQ(readFile(Setup::settingsPath()), mine);
    EXPECT_FALSE(fs::exists(Setup::previousPath()));
}

TEST(StatusLineCommands, SpecialFilesNeverMakeACommandWait) {
    // Every file these commands read, as a FIFO: each command ends at once (killed after 10 s
    // if it regresses, which fails the test instead of hanging the suite).
    TempHome home;
    fs::create_directories(home.claude() / "quillmark");
    fs::create_directories(home.config() / "brimwell");
    // The settings, the limits file, the last-run file and the program's own settings all become
    // FIFOs, and opening a FIFO for reading blocks until a writer appears, so any command that
    // opened one would stall.
    for (const fs::path& path :
         {Setup::settingsPath(), limits::Limits::path(), limits::Limits::lastRunPath(),
          home.config() / "brimwell" / "settings.json"})
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;

    auto state = test::runWithDeadline({kProgram, "--status-line-state"}, "");
    EXPECT_EQ(state.status, 0);
    EXPECT_EQ(state.out,
              "unreadable\n~/.claude/settings.json couldn't be read, so it's left alone.\n");
    auto install = test::runWithDeadline({kProgram, "--install-status-line"}, "");
    EXPECT_EQ(install.status, 1);
    // Install refuses a file that is not a regular file with its own message instead of opening
    // it.
    EXPECT_EQ(install.err, "Couldn't change Claude Code's settings: Couldn't read " +
                               Setup::settingsPath().string() + ": not a regular file\n");
    auto report = test::runWithDeadline({kProgram, "--report"}, "");
    EXPECT_EQ(report.status, 0);
    // Report still succeeds and treats the unreadable limits as none.
    EXPECT_NE(report.out.find("Limits: none."), std::string::npos) << report.out;
    auto preview =
        test::runWithDeadline({kProgram, "--preview", (home.path() / "p.png").string()}, "");
    EXPECT_EQ(preview.status, 0);
    EXPECT_TRUE(fs::exists(home.path() / "p.png"));
    // The FIFO is still in place, so no command replaced or removed it.
    EXPECT_TRUE(fs::is_fifo(Setup::settingsPath()));
}

TEST(StatusLineCommands, DeeplyNestedSettingsAreRefusedAndNothingChanges) {
    TempHome home;
    // One hundred thousand levels of brackets, far past the 512-level limit the message names,
    // check that reading stops at that depth and reports it.
    const std::string deep =
        R"({"x": )" + std::string(100'000, '[') + std::string(100'000, ']') + "}";
    auto path = home.write(".claude/settings.json", deep);
    auto install = test::runWithDeadline({kProgram, "--install-status-line"}, "");
    EXPECT_EQ(install.status, 1);
    EXPECT_EQ(install.err, "Couldn't change Claude Code's settings: Couldn't read " +
                               path.string() +
                               ": arrays and objects nested more than 512 levels deep\n");
    EXPECT_EQ(readFile(path), deep);
    // This failure comes before any change, so even the helper folder is not created, unlike the
    // missing-script case.
    EXPECT_FALSE(fs::exists(home.claude() / "quillmark"));
    EXPECT_EQ(test::runWithDeadline({kProgram, "--status-line-state"}, "").out,
              "unreadable\n~/.claude/settings.json couldn't be read, so it's left alone.\n");
}

TEST(StatusLineCommands, ActOnTheClaudeFolderTheCommandLineOrTheSettingsName) {
    TempHome home;
    const fs::path named = home.path() / "claude-named";
    // setenv changes this test process, and every child started afterwards inherits it; the
    // variable is the weakest source here, since the claude.dir setting overrides it and
    // --claude-dir overrides both.
    setenv("CLAUDE_CONFIG_DIR", (home.path() / "from-variable").c_str(), 1);
    auto state = [&](std::vector<std::string> args = {}) {
        args.insert(args.begin(), {kProgram, "--status-line-state"});
        return test::run(args, "").out;
    };
    const auto none = [](const std::string& folder) {
        return "none\nAdds a small script to " + folder +
               " and one setting so Claude Code can report your 5-hour and weekly usage.\n";
    };
    // The state text names the chosen folder with the home directory written as ~.
    EXPECT_EQ(state(), none("~/from-variable"));
    home.write(".config/brimwell/settings.json", R"({"claude.dir": "~/from-setting"})");
    EXPECT_EQ(state(), none("~/from-setting"));

    // --claude-dir wins over both.
    auto installed =
        test::run({kProgram, "--install-status-line", "--claude-dir", named.string()}, "");
    EXPECT_EQ(installed.status, 0);
    EXPECT_EQ(installed.out, kInstalledText);
    EXPECT_TRUE(fs::exists(named / "settings.json"));
    EXPECT_TRUE(fs::exists(named / "quillmark-statusline.sh"));
    // Nothing was created in the default folder or in the two folders that were overridden.
    for (const char* other : {".claude", "from-variable", "from-setting"})
        EXPECT_FALSE(fs::exists(home.path() / other)) << other;
    EXPECT_EQ(state({"--claude-dir", named.string()}),
              "installed\nClaude Code reports your 5-hour and weekly usage to Brimwell.\n");

    // Managed settings with a status line of their own: said, and warned of on install.
    home.write(home.managed().filename(), R"({"statusLine":{"type":"command","command":"corp"}})");
    EXPECT_EQ(state({"--claude-dir", named.string()}),
              "installed\nClaude Code's managed settings set their own status line, so plan usage "
              "can't reach Brimwell.\n");
    auto again = test::run({kProgram, "--install-status-line", "--claude-dir", named.string()}, "");
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out,
              "Installed, but it won't run: Claude Code's managed settings set their own status "
              "line, so plan usage can't reach Brimwell.\n");

    auto removed =
        test::run({kProgram, "--remove-status-line", "--claude-dir", named.string()}, "");
    // Removal with the same --claude-dir deletes the settings file it created, as in the case with
    // no settings.
    EXPECT_EQ(removed.out, kRemovedText);
    EXPECT_FALSE(fs::exists(named / "settings.json"));
}

TEST(StatusLineCommands, ARemovalThatLeavesAFileFailsAndSaysWhich) {
    TempHome home;
    ASSERT_EQ(runProgram("--install-status-line").status, 0);
    // The script replaced by a folder with a file in it, which no one can delete.
    fs::remove(Setup::scriptPath());
    // A folder holding a file at the script's path makes deletion fail with "Directory not empty",
    // which the error repeats in parentheses.
    home.write(".claude/quillmark-statusline.sh/inside", "");
    const auto removed = runProgram("--remove-status-line");
    // The settings are restored before the deletion fails, so exit code 1 comes with a message
    // saying they are back.
    EXPECT_EQ(removed.status, 1);
    EXPECT_EQ(removed.out, "");
    EXPECT_EQ(removed.err,
              "Your settings are back the way they were, but Brimwell couldn't delete "
              "~/.claude/quillmark-statusline.sh (Directory not empty). Delete what is left "
              "yourself.\n");
    // Only the state word is compared: it reads none because the settings no longer point at the
    // script.
    EXPECT_EQ(runProgram("--status-line-state").out.substr(0, 5), "none\n");
}
