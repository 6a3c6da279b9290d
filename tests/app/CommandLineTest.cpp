#include <gtest/gtest.h>

#include <string>

#include "support/Process.h"
#include "support/TempHome.h"

using brimwell::test::run;
using brimwell::test::TempHome;

namespace {

const std::string kProgram = BRIMWELL_PROGRAM;

brimwell::test::Finished program(std::vector<std::string> args) {
    args.insert(args.begin(), kProgram);
    return run(args, "");
}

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
        EXPECT_NE(help.out.find(std::string("  ") + command + " "), std::string::npos) << command;
    }
    // --help wins wherever it stands.
    EXPECT_EQ(program({"--report", "--help"}).out, help.out);
}

TEST(CommandLine, UnknownOptionsExit2WithTheUsageOnStandardError) {
    TempHome home;
    const struct {
        std::vector<std::string> args;
        std::string first;
    } cases[] = {
        {{"--bogus"}, "Unknown option: --bogus"},
        {{"-x"}, "Unknown option: -x"},
        {{"--json"}, "Unknown option: --json"},  // only --report takes it
        {{"--report", "--jsn"}, "Unknown option: --jsn"},
        {{"--install-status-line", "--force"}, "Unknown option: --force"},
        {{"--version", "--verbose"}, "Unknown option: --verbose"},
        {{"report"}, "Unexpected argument: report"},
        {{"--render-icon", "icon.png"}, "Missing arguments after --render-icon"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        auto result = program(c.args);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.first + "\n\n" + usage());
    }
    EXPECT_FALSE(std::filesystem::exists(home.claude()));  // nothing ran
}

TEST(CommandLine, KnownCommandsStillRun) {
    TempHome home;
    EXPECT_EQ(program({"--version"}).status, 0);
    auto report = program({"--json", "--report"});
    EXPECT_EQ(report.status, 0);
    EXPECT_EQ(report.out.substr(0, 1), "{");
}
