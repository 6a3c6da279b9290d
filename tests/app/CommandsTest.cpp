/*
 * Checks the command table directly, without starting the program: how `commands().parse` turns an
 * argument list into one command and its named arguments, the exact problem it reports otherwise,
 * the help text built from the table, and the integer and decimal parsers behind numeric values.
 * The `outcome` helper flattens each parse into one string, so every case is a single line pairing
 * the input with its expected result. Because `outcome` goes through the real table, a change to a
 * command's name, option or default shows up here as a differing string.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/Commands.h"

using brimwell::app::commands;
using brimwell::app::parseDecimal;
using brimwell::app::parseInteger;

namespace {

// What the real table makes of a command line: the command and its arguments ("NAME=text" and
// the number it reads as, when not 0), or "error: " and the problem.
std::string outcome(const std::vector<std::string>& args) {
    const auto request = commands().parse(args);
    // A parse without a command has failed, and its problem text is what the caller would report.
    if (!request.command) return "error: " + request.problem;
    std::string out = request.command->name;
    // The expected strings depend on `all()` listing names in ascending order: --claude-dir before
    // --days before --json, and COUNT before DIR before SIZE.
    for (const auto& [name, value] : request.arguments.all()) {
        out += " " + name;
        // An empty text adds no "=", so a flag such as --json stands alone, and an empty value
        // given on the line shows only its number, as in "SIZE(1024)".
        if (!value.text.empty()) out += "=" + value.text;
        // Zero is left out, so COUNT=0 prints no number, and the "nan" phase prints none either
        // because it is stored as 0. %g prints 30 as "30" and 1.5 as "1.5".
        if (value.number != 0) {
            char number[32];
            std::snprintf(number, sizeof number, "(%g)", value.number);
            out += number;
        }
    }
    return out;
}

}  // namespace

// The cases pin down the defaults for unreadable or empty values: SIZE 1024 for --render-icon and
// --render-card, and SIZE 800 and COUNT 36 for --render-card-frames. When commands compete,
// --report outranks --version and --render-sequence outranks --preview.
TEST(Commands, ReadEachCommandWithItsValuesAndOptions) {
    const struct {
        std::vector<std::string> args;
        std::string outcome;
    } cases[] = {
        {{"--report"}, "--report"},
        {{"--report", "--json", "--days", "30", "--claude-dir", "c"},
         "--report --claude-dir=c --days=30(30) --json"},
        // Options stand before or after their command.
        {{"--days", "2", "--report"}, "--report --days=2(2)"},
        {{"--json", "--report"}, "--report --json"},
        {{"--report", "--days", "+7"}, "--report --days=+7(7)"},
        {{"--report", "--days", "366"}, "--report --days=366(366)"},
        {{"--install-status-line"}, "--install-status-line"},
        {{"--remove-status-line", "--claude-dir", "/x"}, "--remove-status-line --claude-dir=/x"},
        {{"--status-line-state"}, "--status-line-state"},
        {{"--version"}, "--version"},
        // Help wins wherever it stands, whatever else is there.
        {{"--help"}, "--help"},
        {{"--report", "--help"}, "--help"},
        {{"--bogus", "--help"}, "--help"},
        {{"--render-icon", "i.png", "256"}, "--render-icon PATH=i.png SIZE=256(256)"},
        // Several commands: the first in the table's order wins, the same one twice counts once.
        {{"--version", "--report"}, "--report"},
        {{"--preview", "p.png", "--render-sequence", "s"}, "--render-sequence DIR=s"},
        {{"--preview", "p.png", "--render-demo", "d", "--dark"}, "--render-demo --dark DIR=d"},
        {{"--render-icon", "a.png", "16", "--render-icon", "b.png", "32"},
         "--render-icon PATH=a.png SIZE=16(16)"},
        // An unreadable size or count means the default; an empty one too.
        {{"--render-icon", "i.png", "abc"}, "--render-icon PATH=i.png SIZE=abc(1024)"},
        {{"--render-card", "c.png", ""}, "--render-card PATH=c.png SIZE(1024)"},
        {{"--render-card-frames", "d", "40", "3"},
         "--render-card-frames COUNT=3(3) DIR=d SIZE=40(40)"},
        {{"--render-card-frames", "d", "x", "y"},
         "--render-card-frames COUNT=y(36) DIR=d SIZE=x(800)"},
        {{"--render-card-frames", "d", "8", "0"}, "--render-card-frames COUNT=0 DIR=d SIZE=8(8)"},
        {{"--render-demo", "d"}, "--render-demo DIR=d"},
        {{"--dark", "--render-demo", "d"}, "--render-demo --dark DIR=d"},
        {{"--render-sequence", "s"}, "--render-sequence DIR=s"},
        {{"--arrival-strip", "a.png"}, "--arrival-strip PATH=a.png"},
        // The phase is optional; an unreadable one means 0, a negative one is read.
        {{"--preview", "p.png"}, "--preview PATH=p.png"},
        {{"--preview", "p.png", "1.5"}, "--preview PATH=p.png PHASE=1.5(1.5)"},
        {{"--preview", "p.png", "-0.5"}, "--preview PATH=p.png PHASE=-0.5(-0.5)"},
        {{"--preview", "p.png", "nan"}, "--preview PATH=p.png PHASE=nan"},
        {{"--render-panel", "p.png", "--dark", "--settings"},
         "--render-panel --dark --settings PATH=p.png"},
    };
    for (const auto& c : cases) {
        // Traces each case by its first argument, or an empty label for an empty list, so a
        // failing case can be found.
        SCOPED_TRACE(c.args.empty() ? "" : c.args[0]);
        EXPECT_EQ(outcome(c.args), c.outcome);
    }
}

// Bad values are echoed exactly as given, spaces included ("not  7"), and only the empty string is
// shown quoted. A value counts as missing both at the end of the list and where the next word is
// an option, as in --days --json.
TEST(Commands, SayPreciselyWhatIsWrong) {
    const struct {
        std::vector<std::string> args;
        std::string problem;
    } cases[] = {
        {{"--bogus"}, "Unknown option: --bogus"},
        {{"-x"}, "Unknown option: -x"},
        {{"--Preview", "p.png"}, "Unknown option: --Preview"},
        {{"--preview=x"}, "Unknown option: --preview=x"},
        {{"report"}, "Unexpected argument: report"},
        {{"--render-icon", "i.png", "16", "extra"}, "Unexpected argument: extra"},
        // An option without its command, or with another one.
        {{"--days", "3"}, "--days needs --report"},
        {{"--json"}, "--json needs --report"},
        {{"--install-status-line", "--days", "3"}, "--days needs --report"},
        {{"--version", "--claude-dir", "/tmp"},
         "--claude-dir needs --report, --export, --install-status-line, --remove-status-line or "
         "--status-line-state"},
        {{"--report", "--by", "week"}, "--by takes one of day, model or project, not week"},
        {{"--export", "xls"}, "--export FORMAT takes one of csv or json, not xls"},
        {{"--export", "csv", "--since", "1 March"},
         "--since takes a date written YYYY-MM-DD, not 1 March"},
        {{"--settings", "--render-demo", "d"}, "--settings needs --render-panel"},
        {{"--dark"}, "--dark needs --render-demo or --render-panel"},
        // Missing values: at the end, or where another option stands.
        {{"--report", "--days"}, "--days needs N: a whole number from 1 to 366"},
        {{"--report", "--days", "--json"}, "--days needs N: a whole number from 1 to 366"},
        {{"--report", "--claude-dir"}, "--claude-dir needs DIR: a folder"},
        {{"--render-icon"}, "--render-icon needs PATH: the PNG file to write"},
        {{"--render-icon", "icon.png"}, "--render-icon needs SIZE: a whole number from 1 to 8192"},
        {{"--render-card-frames", "a", "1"},
         "--render-card-frames needs COUNT: a whole number from 0 to 10000"},
        {{"--render-panel", "--dark"}, "--render-panel needs PATH: the PNG file to write"},
        {{"--preview"}, "--preview needs PATH: the PNG file to write"},
        // Values that don't fit.
        {{"--report", "--days", "0"}, "--days takes a whole number from 1 to 366, not 0"},
        {{"--report", "--days", "367"}, "--days takes a whole number from 1 to 366, not 367"},
        {{"--report", "--days", "7.5"}, "--days takes a whole number from 1 to 366, not 7.5"},
        {{"--report", "--days", "-3"}, "--days takes a whole number from 1 to 366, not -3"},
        {{"--report", "--days", " 7"}, "--days takes a whole number from 1 to 366, not  7"},
        {{"--report", "--days", "7 "}, "--days takes a whole number from 1 to 366, not 7 "},
        {{"--report", "--days", "1e2"}, "--days takes a whole number from 1 to 366, not 1e2"},
        {{"--report", "--days", "0x10"}, "--days takes a whole number from 1 to 366, not 0x10"},
        {{"--report", "--days", ""}, "--days takes a whole number from 1 to 366, not \"\""},
        {{"--days", "7", "--report", "--days", "week"},
         "--days takes a whole number from 1 to 366, not week"},
        {{"--status-line-state", "--claude-dir", ""}, "--claude-dir takes a folder, not \"\""},
        {{"--render-icon", "", "16"}, "--render-icon PATH takes the PNG file to write, not \"\""},
        {{"--render-icon", "i.png", "0"},
         "--render-icon SIZE takes a whole number from 1 to 8192, not 0"},
        {{"--render-card", "c.png", "8193"},
         "--render-card SIZE takes a whole number from 1 to 8192, not 8193"},
        {{"--render-card-frames", "d", "-4", "2"},
         "--render-card-frames SIZE takes a whole number from 1 to 8192, not -4"},
        {{"--render-card-frames", "d", "8", "-2"},
         "--render-card-frames COUNT takes a whole number from 0 to 10000, not -2"},
        {{"--render-card-frames", "d", "8", "10001"},
         "--render-card-frames COUNT takes a whole number from 0 to 10000, not 10001"},
        // Each option once; another command's values are still checked.
        {{"--preview", "p.png", "--render-icon", "i.png", "0"},
         "--render-icon SIZE takes a whole number from 1 to 8192, not 0"},
        {{"--report", "--json", "--json"}, "--json is given twice"},
        {{"--report", "--days", "3", "--days", "4"}, "--days is given twice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        // The "error: " prefix means a parse that succeeds can never match an expected problem.
        EXPECT_EQ(outcome(c.args), "error: " + c.problem);
    }
}

TEST(Commands, HelpShowsEveryCommandAndOptionOfTheTable) {
    const std::string help = commands().help();
    // Usage lines are indented by two spaces and option explanations by six. Entries ending in
    // '\n' must fill their whole line, and the others must be followed by a space and more text.
    for (const char* line :
         {"  --report [--json] [--days N] [--by WHAT] [--claude-dir DIR]\n", "      --days N ",
          "  --export FORMAT [--since DATE] [--until DATE] [--by WHAT] [--claude-dir DIR]\n",
          "      --claude-dir DIR ", "  --install-status-line [--claude-dir DIR]\n",
          "  --render-icon PATH SIZE ", "  --render-card-frames DIR SIZE COUNT ",
          "  --preview PATH [PHASE] ", "  --render-demo DIR [--dark] ",
          "  --render-panel PATH [--settings] [--dark]\n", "      --settings ", "  --help "}) {
        EXPECT_NE(help.find(line), std::string::npos) << line;
    }
    // A shared option is explained once, where it first appears.
    EXPECT_EQ(help.find("      --claude-dir"), help.rfind("      --claude-dir"));
    // Lines fit a terminal.
    size_t start = 0;
    // Measures each line between newlines, without its newline; no line may hold more than 98
    // characters.
    for (size_t end; (end = help.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_LE(end - start, 98u) << help.substr(start, end - start);
}

TEST(Commands, ParseIntegersWithASignAndDigitsOnly) {
    const struct {
        const char* text;
        std::optional<long long> value;
    } cases[] = {
        {"256", 256},
        {"+256", 256},
        {"-5", -5},
        {"0", 0},
        {"007", 7},
        {"", {}},
        {"+", {}},
        {"-", {}},
        {"abc", {}},
        {"12px", {}},
        {" 12", {}},
        {"12 ", {}},
        {"+-3", {}},
        {"--3", {}},
        {"1.5", {}},
        {"1e3", {}},
        {"9223372036854775807", 9223372036854775807LL},
        {"9223372036854775808", {}},
        {"-9223372036854775808", INT64_MIN},
        {"99999999999999999999", {}},
    };
    // Only an optional sign followed by decimal digits is read. Spaces, points, exponents and
    // doubled signs fail, and leading zeros are fine (007 is 7). The range is that of int64:
    // 9223372036854775807 and INT64_MIN are read, while one past the top fails instead of
    // wrapping.
    for (const auto& c : cases) EXPECT_EQ(parseInteger(c.text), c.value) << c.text;
}

TEST(Commands, ParseDecimalNumbersOnly) {
    const struct {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"0", 0.0}, {"1.5", 1.5},  {"-2", -2.0}, {"+.25", 0.25},    {"3.", 3.0},   {"2e-3", 2e-3},
        {"", {}},   {"nan", {}},   {"inf", {}},  {"-infinity", {}}, {"0x10", {}},  {" 1", {}},
        {"1 ", {}}, {"1e999", {}}, {"1..2", {}}, {"e3", {}},        {"phase", {}},
    };
    // Reads a sign, digits, a point and an exponent, and takes a bare leading or trailing point
    // (+.25, 3.). It rejects nan, inf, infinity, hex, surrounding spaces, doubled points, a lone
    // exponent and 1e999, which is too large to be finite.
    for (const auto& c : cases) EXPECT_EQ(parseDecimal(c.text), c.value) << c.text;
}
