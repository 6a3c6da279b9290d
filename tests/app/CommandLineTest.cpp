/*
 * Runs the built program as a separate process and checks its exit status, standard output and
 * standard error for given command lines. Each test first makes a TempHome. The `program` helper
 * puts the program's path in front of the arguments and runs it with empty input through `run`.
 * The tests cover the help listing, rejected command lines (status 2, with the problem followed by
 * the usage), the report's day count and folder options, failing writes to standard output, and
 * the one line the report prints when Claude Code's folder holds no logs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/Process.h"
#include "support/TempHome.h"

using brimwell::test::run;
using brimwell::test::TempHome;

namespace {

// Path of the program under test, taken from the BRIMWELL_PROGRAM macro, so every case runs the
// same binary.
const std::string kProgram = BRIMWELL_PROGRAM;

// Takes the arguments by value so it can insert the program path in front as argv[0], then runs it
// with empty standard input.
brimwell::test::Finished program(std::vector<std::string> args) {
    args.insert(args.begin(), kProgram);
    return run(args, "");
}

// The exact help text, which every rejected command line must print after its problem line and a
// blank line.
std::string usage() {
    return program({"--help"}).out;
}

}  // namespace

TEST(CommandLine, HelpListsEveryCommand) {
    TempHome home;
    auto help = program({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    for (const char* command :
         {"--report [--json]", "--install-status-line", "--remove-status-line",
          "--status-line-state", "--version", "--help", "--render-icon PATH SIZE",
          "--render-card PATH SIZE", "--render-card-frames DIR SIZE COUNT",
          "--render-demo DIR [--dark]", "--render-sequence DIR", "--arrival-strip PATH",
          "--preview PATH [PHASE]"}) {
        // Each command must appear indented by two spaces and followed by a space, as the help's
        // usage lines list them, so a mere mention inside some other line does not count.
        EXPECT_NE(help.out.find(std::string("  ") + command + " "), std::string::npos) << command;
    }
    // --help wins wherever it stands.
    EXPECT_EQ(program({"--report", "--help"}).out, help.out);
}

TEST(CommandLine, CommandLinesItDoesNotUnderstandExit2WithTheUsageOnStandardError) {
    TempHome home;
    const struct {
        std::vector<std::string> args;
        std::string first;
    } cases[] = {
        {{"--bogus"}, "Unknown option: --bogus"},
        {{"-x"}, "Unknown option: -x"},
        {{"--json"}, "--json needs --report"},
        {{"--report", "--jsn"}, "Unknown option: --jsn"},
        {{"--install-status-line", "--force"}, "Unknown option: --force"},
        {{"--version", "--verbose"}, "Unknown option: --verbose"},
        {{"report"}, "Unexpected argument: report"},
        {{"--render-icon", "icon.png"}, "--render-icon needs SIZE: a whole number from 1 to 8192"},
        {{"--render-icon", "icon.png", "0"},
         "--render-icon SIZE takes a whole number from 1 to 8192, not 0"},
        {{"--report", "--days", "0"}, "--days takes a whole number from 1 to 366, not 0"},
        {{"--report", "--days", "367"}, "--days takes a whole number from 1 to 366, not 367"},
        {{"--report", "--days", "7.5"}, "--days takes a whole number from 1 to 366, not 7.5"},
        {{"--report", "--days", "-3"}, "--days takes a whole number from 1 to 366, not -3"},
        {{"--days", "7", "--report", "--days", "week"},
         "--days takes a whole number from 1 to 366, not week"},
        {{"--report", "--days"}, "--days needs N: a whole number from 1 to 366"},
        {{"--days", "3"}, "--days needs --report"},
        {{"--report", "--claude-dir"}, "--claude-dir needs DIR: a folder"},
        {{"--status-line-state", "--claude-dir", ""}, "--claude-dir takes a folder, not \"\""},
        {{"--version", "--claude-dir", "/tmp"},
         "--claude-dir needs --report, --export, --install-status-line, --remove-status-line or "
         "--status-line-state"},
        {{"--install-status-line", "--days", "3"}, "--days needs --report"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        auto result = program(c.args);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        // For example, --bogus must give "Unknown option: --bogus", a blank line and then the
        // whole usage, on standard error only.
        EXPECT_EQ(result.err, c.first + "\n\n" + usage());
    }
    // Checked once after every case, so any rejected line that created Claude Code's folder fails
    // the test.
    EXPECT_FALSE(std::filesystem::exists(home.claude()));  // nothing ran
}

// Valid lines must get through: --json before --report is accepted, and the JSON report begins
// with '{'.
TEST(CommandLine, KnownCommandsStillRun) {
    TempHome home;
    EXPECT_EQ(program({"--version"}).status, 0);
    auto report = program({"--json", "--report"});
    EXPECT_EQ(report.status, 0);
    EXPECT_EQ(report.out.substr(0, 1), "{");
}

TEST(CommandLine, ReportTakesTheDaysAndClaudeCodesFolder) {
    TempHome home;
    // One assistant reply, with 5 input and 7 output tokens, in a folder other than the default
    // one, so the report can only count it by reading --claude-dir.
    home.write("elsewhere/projects/p/s.jsonl",
               R"({"type":"assistant","timestamp":"2025-06-01T12:00:00.000Z","requestId":"r1",)"
               R"("message":{"id":"m1","model":"claude-sonnet-4-5","usage":{"input_tokens":5,)"
               R"("output_tokens":7}}})"
               "\n");
    auto json = program({"--report", "--json", "--days", "30", "--claude-dir",
                         (home.path() / "elsewhere").string()});
    EXPECT_EQ(json.status, 0);
    // From that folder the report must count one log file and one reply.
    EXPECT_NE(json.out.find("\"files\": 1,"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"replies\": 1,"), std::string::npos) << json.out;
    size_t days = 0;
    // Each search starts one past the last hit, so every "day" key is counted once; --days 30 must
    // give exactly 30.
    for (size_t at = 0; (at = json.out.find("\"day\": ", at)) != std::string::npos; ++at) ++days;
    EXPECT_EQ(days, 30u);

    // For people: one row per day below the table's heading.
    auto text = program({"--days", "2", "--report"});
    EXPECT_EQ(text.status, 0);
    const size_t table = text.out.find("Per day");
    ASSERT_NE(table, std::string::npos) << text.out;
    const size_t end = text.out.find("\n\n", table);
    // Counts newlines from the heading up to the first blank line: the heading's own and the one
    // after each row but the last, whose newline starts the blank line. So two rows give 2.
    EXPECT_EQ(std::count(text.out.begin() + table, text.out.begin() + end, '\n'), 2);
}

TEST(CommandLine, OutputThatCannotBeWrittenFailsTheCommand) {
    // /dev/full accepts output but fails every write with "No space left on device"; where it does
    // not exist the test is skipped.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    TempHome home;
    const std::vector<std::vector<std::string>> commands = {
        {"--report"},
        {"--report", "--json", "--days", "366"},  // more than one buffer of output
        {"--help"},
        {"--version"},
        {"--status-line-state"},
        {"--install-status-line"},
        {"--remove-status-line"},
    };
    for (const auto& args : commands) {
        SCOPED_TRACE(args[0]);
        // The shell redirects standard output to /dev/full and then execs the program, passing
        // kProgram as $0 and the command's arguments as $@, so the program itself meets the
        // failing writes.
        std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" >/dev/full",
                                         kProgram};
        argv.insert(argv.end(), args.begin(), args.end());
        const auto result = run(argv, "");
        // Status 1, not the 2 used for bad command lines, and the message carries the system's
        // error text.
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find("brimwell: couldn't write the output: No space left on device"),
                  std::string::npos)
            << result.err;
    }
    // A command that prints nothing is not failed by a standard output closed from the start.
    const auto icon = home.path() / "icon.png";
    // Here ">&-" closes standard output before exec. --render-icon writes only its PNG, so it must
    // succeed and leave the file behind.
    const auto quiet = run(
        {"/bin/sh", "-c", "exec \"$0\" \"$@\" >&-", kProgram, "--render-icon", icon.string(), "16"},
        "");
    EXPECT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_TRUE(std::filesystem::exists(icon));
}

TEST(CommandLine, ReportSaysWhyClaudeCodesFolderHoldsNoLogs) {
    TempHome home;
    // A plain file, for the case where --claude-dir names something that is not a folder.
    home.write("a-file", "not a folder");
    // Each case points at Claude Code's folder in one way (--claude-dir, CLAUDE_CONFIG_DIR or the
    // settings file's claude.dir), or in none, where ~/.claude is expected; the messages show the
    // home as ~.
    const struct {
        std::vector<std::string> args;
        const char* variable;  // CLAUDE_CONFIG_DIR under the home, when set
        const char* setting;   // "claude.dir", when set
        std::string line;      // on standard error; none when empty
    } cases[] = {
        {{"--claude-dir", (home.path() / "missing").string()},
         nullptr,
         nullptr,
         "No Claude Code logs under ~/missing: the folder doesn't exist\n"},
        {{"--claude-dir", (home.path() / "a-file").string()},
         nullptr,
         nullptr,
         "No Claude Code logs under ~/a-file: it isn't a folder\n"},
        {{}, "gone", nullptr, "No Claude Code logs under ~/gone: the folder doesn't exist\n"},
        {{}, nullptr, "~/chosen", "No Claude Code logs under ~/chosen: the folder doesn't exist\n"},
        {{}, nullptr, nullptr, "No Claude Code logs under ~/.claude: the folder doesn't exist\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The variable and the settings file are set only when a case gives them, and both are
        // undone at the end of each pass so the next case starts clean.
        if (c.variable) setenv("CLAUDE_CONFIG_DIR", (home.path() / c.variable).c_str(), 1);
        if (c.setting)
            home.write(".config/brimwell/settings.json",
                       std::string(R"({"claude.dir": ")") + c.setting + "\"}");
        // Both the JSON report and the text report (with --days 3) must print the same one line on
        // standard error, exit 0 and still print a report.
        for (const char* json : {"--json", "--days"}) {
            std::vector<std::string> args = {"--report", json};
            if (std::string(json) == "--days") args.push_back("3");
            args.insert(args.end(), c.args.begin(), c.args.end());
            const auto report = program(args);
            EXPECT_EQ(report.status, 0) << "zeros are still the honest answer";
            EXPECT_EQ(report.err, c.line);
            EXPECT_FALSE(report.out.empty());
        }
        unsetenv("CLAUDE_CONFIG_DIR");
        std::filesystem::remove(home.config() / "brimwell" / "settings.json");
    }
    // A folder with its logs readable: nothing to say.
    home.write(".claude/projects/p/s.jsonl", "{}\n");
    const auto report = program({"--report"});
    EXPECT_EQ(report.status, 0);
    EXPECT_EQ(report.err, "");
}
