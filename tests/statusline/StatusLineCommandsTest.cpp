#include <gtest/gtest.h>

#include "support/Process.h"
#include "limits/Limits.h"
#include "statusline/ExactJson.h"
#include "statusline/StatusLineSetup.h"
#include "support/TempHome.h"

using namespace brimwell;
using statusline::ExactJson::parse;
using test::readFile;
using test::TempHome;
namespace fs = std::filesystem;
namespace Setup = statusline::StatusLineSetup;

namespace {

const std::string kProgram = BRIMWELL_PROGRAM;

const char* const kInstalledText =
    "Done. Your usage appears the next time Claude Code updates its status line (within a "
    "minute while it's open).\n";
const char* const kRemovedText = "Removed. Your settings are back the way they were.\n";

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
    const std::string command = settings["statusLine"]["command"];
    const std::string input =
        R"({"rate_limits":{"five_hour":{"used_percentage":61,"resets_at":1765650000}}})";
    auto shown = test::run({"/bin/sh", "-c", command}, input);
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(shown.out,
              "[" + fs::current_path().filename().string() + "] " + std::to_string(input.size()));
    auto limits = limits::Limits::load();
    ASSERT_TRUE(limits);
    EXPECT_EQ(limits->fiveHour->percent, 61);

    auto removed = runProgram("--remove-status-line");
    EXPECT_EQ(removed.status, 0);
    EXPECT_EQ(removed.out, kRemovedText);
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
    home.write(".claude/settings.json",
               statusline::ExactJson::dump(parse(readFile(Setup::settingsPath()), "s"), false));
    ASSERT_EQ(runProgram("--remove-status-line").status, 0);
    const std::string final = readFile(Setup::settingsPath());
    EXPECT_EQ(parse(final, "final"), parse(original, "original"));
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
    EXPECT_FALSE(fs::exists(Setup::settingsPath()));
}

TEST(StatusLineCommands, FailuresExitNonZeroWithTheReason) {
    TempHome home;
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
    EXPECT_EQ(state.out,
              "unreadable\n~/.claude/settings.json couldn't be read, so it's left alone.\n");
}

TEST(StatusLineCommands, MissingScriptBesideTheProgramFailsBeforeTouchingSettings) {
    TempHome home;
    const std::string original = R"({"model": "opus"})";
    home.write(".claude/settings.json", original);
    // The program alone, without its script.
    const fs::path alone = home.path() / "bin" / "brimwell";
    fs::create_directories(alone.parent_path());
    fs::copy_file(kProgram, alone);
    auto result = runProgram("--install-status-line", alone.string());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Couldn't change Claude Code's settings: Couldn't read " +
                              (alone.parent_path() / "quillmark-statusline.sh").string() +
                              ": No such file or directory\n");
    EXPECT_EQ(readFile(Setup::settingsPath()), original);
    EXPECT_FALSE(fs::exists(Setup::scriptPath()));
    EXPECT_TRUE(fs::is_directory(home.claude() / "quillmark"));
}
