#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>

#include "limits/Limits.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "statusline/StatusLineSetup.h"
#include "support/Process.h"
#include "support/TempHome.h"

using namespace brimwell;
using limits::Limits;
using statusline::StatusLineSetup::bundledScriptPath;
using test::readFile;
using test::TempHome;
namespace fs = std::filesystem;

namespace {

const char* const kBothWindows =
    R"({"session_id":"abc","model":{"id":"claude-opus-4","display_name":"Opus"},)"
    R"("workspace":{"current_dir":"/home/u/project"},)"
    R"("rate_limits":{"five_hour":{"used_percentage":42.5,"resets_at":1765650000},)"
    R"("seven_day":{"used_percentage":7,"resets_at":"2025-12-20T08:00:00Z"}},)"
    R"("cost":{"total_cost_usd":0.0123}})";

const char* const kBudgetValue =
    R"({"used_percentage": 12.5, "used": 2.5, "limit": 20, "period": "month", "unit": "USD"})";

// Puts a copy of the bundled script into `folder`, as install does.
fs::path installScript(const fs::path& folder) {
    fs::create_directories(folder);
    const fs::path script = folder / statusline::StatusLineSetup::scriptName;
    fs::copy_file(bundledScriptPath(), script, fs::copy_options::overwrite_existing);
    return script;
}

// The script installed in ~/.claude and run by one shell, in a temporary home whose previous
// status line echoes its input.
class StatusLineScript : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        fs::create_directories(home.claude() / "quillmark");
        setPrevious("printf 'previous: '; cat; printf '\\n'");
    }

    void setPrevious(const std::string& command) {
        home.write(".claude/quillmark/previous-statusline", command);
    }

    test::Finished runScript(const std::string& input) {
        before = static_cast<double>(std::time(nullptr));
        auto result = test::run({GetParam(), script.string()}, input);
        after = static_cast<double>(std::time(nullptr));
        return result;
    }

    std::string limitsFile() const { return readFile(Limits::path()); }
    std::string lastRun() const { return readFile(Limits::lastRunPath()); }

    // The last-run file says `word` at a time within the run.
    void expectLastRun(const std::string& word) const {
        std::string text = lastRun();
        auto space = text.find(' ');
        ASSERT_NE(space, std::string::npos) << text;
        double when = std::stod(text.substr(0, space));
        EXPECT_GE(when, before);
        EXPECT_LE(when, after);
        EXPECT_EQ(text.substr(space), " " + word + "\n");
    }

    // Runs the script on `input` over earlier files: the status line shows, and the limits file
    // stays as it was.
    void runKeepingTheLimits(const std::string& input) {
        const std::string limits = R"({"rate_limits":{"five_hour":{"used_percentage":61}}})";
        home.write(".claude/quillmark/limits.json", limits);
        home.write(".claude/quillmark/last-run", "1 ok\n");
        auto result = runScript(input);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, "previous: " + input + "\n");
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(limitsFile(), limits);
        expectNoTemporaryFiles();
    }

    void expectNoTemporaryFiles() const {
        for (const auto& entry : fs::directory_iterator(home.claude() / "quillmark"))
            EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
    }

    TempHome home;
    fs::path script = installScript(home.claude());
    double before = 0;
    double after = 0;
};

TEST_P(StatusLineScript, RecordsBothWindowsAndShowsThePreviousStatusLine) {
    auto result = runScript(kBothWindows);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, std::string("previous: ") + kBothWindows + "\n");
    EXPECT_EQ(result.err, "");

    auto limits = Limits::load();
    ASSERT_TRUE(limits);
    ASSERT_TRUE(limits->fiveHour);
    EXPECT_EQ(limits->fiveHour->percent, 42.5);
    EXPECT_EQ(limits->fiveHour->resets, 1765650000.0);
    ASSERT_TRUE(limits->week);
    EXPECT_EQ(limits->week->percent, 7);
    EXPECT_EQ(limits->week->resets, 1766217600.0);
    EXPECT_FALSE(limits->budget);
    EXPECT_GE(limits->captured, before);
    EXPECT_LE(limits->captured, after);
    expectLastRun("ok");
    EXPECT_FALSE(Limits::reportsNothing(after));
    expectNoTemporaryFiles();
}

TEST_P(StatusLineScript, KeepsTheBudgetExactlyAsReceived) {
    // Pretty-printed input with the budget spread over lines and a text holding brackets.
    std::string input = std::string("{\n  \"cwd\": \"/tmp/{odd]\\\"dir\",\n  \"budget\": ") +
                        kBudgetValue + "  ,\n  \"other\": [1, {\"budget\": 3}]\n}\n";
    auto result = runScript(input);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "previous: " + input + "\n");  // the final line break too
    EXPECT_NE(limitsFile().find(std::string("\"budget\":") + kBudgetValue + ","), std::string::npos)
        << limitsFile();
    auto limits = Limits::load();
    ASSERT_TRUE(limits);
    EXPECT_TRUE(limits->budgetOnly());
    EXPECT_EQ(limits->budget->w.percent, 12.5);
    EXPECT_EQ(limits->budget->limit, 20);
    EXPECT_EQ(limits->budget->period, "month");
    expectLastRun("ok");
}

TEST_P(StatusLineScript, InputWithoutLimitsRecordsNone) {
    const std::string inputs[] = {
        R"({"session_id":"abc","model":{"id":"x"},"cost":{"total_cost_usd":1}})",
        R"({"rate_limits":{},"budget":null})",
    };
    for (const auto& input : inputs) {
        SCOPED_TRACE(input);
        // Earlier limits are replaced by a capture that reports nothing (members that say
        // nothing are kept as received).
        home.write(".claude/quillmark/limits.json", R"({"budget":{"used_percentage":1}})");
        auto result = runScript(input);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, "previous: " + input + "\n");
        EXPECT_FALSE(Limits::load());
        auto written = nlohmann::json::parse(limitsFile(), nullptr, false);
        EXPECT_TRUE(written.is_object() && written["captured"].is_number()) << limitsFile();
        expectLastRun("none");
        EXPECT_TRUE(Limits::reportsNothing(after));
    }
}

TEST_P(StatusLineScript, InputThatIsEmptyOrNotJsonKeepsTheLastFiles) {
    // Not from Claude Code: it says nothing about the limits, so the last report stays.
    const std::string inputs[] = {
        "",
        "not json at all",
        R"({"rate_limits":{"five_hour":{"used_percentage":5}})",  // cut short
        R"({"rate_limits":{"five_hour":{"used_percentage":5}}} trailing)",
        R"([{"rate_limits":{"five_hour":{"used_percentage":5}}}])",
    };
    for (const auto& input : inputs) {
        SCOPED_TRACE(input);
        runKeepingTheLimits(input);
        EXPECT_EQ(lastRun(), "1 ok\n");
    }
    // A valid report still replaces them.
    auto result = runScript(kBothWindows);
    EXPECT_EQ(Limits::load()->fiveHour->percent, 42.5);
    expectLastRun("ok");
}

TEST_P(StatusLineScript, LimitsThatAreNotValidJsonInUtf8KeepTheLastFileAndSaySo) {
    // One JSON object from Claude Code, but what would go into limits.json is not valid: the
    // last limits stay, and the last-run file tells of the failure.
    const std::string inputs[] = {
        "{\"rate_limits\":{\"five_hour\":{\"used_percentage\":5,\"x\":\"\xff\"}}}",
        R"({"rate_limits":{"five_hour":{"used_percentage":high}}})",
        R"({"rate_limits":{"five_hour":{"used_percentage":5}},"budget":{"unit":USD}})",
        "{\"rate_limits\":{\"five_hour\":{\"used_percentage\":5,\"x\":\"\xc0\xaf\"}}}",
        "{\"rate_limits\":{\"five_hour\":{\"used_percentage\":5,\"x\":\"\xed\xa0\x80\"}}}",
        R"({"rate_limits":{"five_hour":{"used_percentage":5,"x":"\ud800"}}})",
        R"({"rate_limits":{"five_hour":{"used_percentage":5,"x":"\q"}}})",
        "{\"rate_limits\":{\"five_hour\":{\"used_percentage\":5,\"x\":\"a\tb\"}}}",
        R"({"rate_limits":{"five_hour":{"used_percentage":05}}})",
        R"({"rate_limits":{"five_hour":{"used_percentage" 5}}})",
        R"({"rate_limits":{"five_hour":[1 2]}})",
        R"({"rate_limits":{"five_hour":{"used_percentage":5,}}})",
        R"({"rate_limits":{"five_hour":{"used_percentage":5}}x})",
    };
    for (const auto& input : inputs) {
        SCOPED_TRACE(input);
        runKeepingTheLimits(input);
        expectLastRun("invalid");
    }
    // Text in any script, escapes and numbers of every form are kept exactly.
    const std::string budget =
        "{\"period\":\"month\",\"unit\":\"\xe2\x82\xac\",\"note\":\"caf\xc3\xa9 \xf0\x9f\xa7\xaa "
        "\\ud83e\\uddea \\\"q\\\" "
        "\\/\\n\",\"used_percentage\":-0.5e+2,\"x\":[true,false,null,{},[]]}";
    auto result = runScript("{\"budget\": " + budget + "}");
    EXPECT_EQ(result.status, 0);
    expectLastRun("ok");
    EXPECT_NE(limitsFile().find("\"budget\":" + budget + ","), std::string::npos) << limitsFile();
    EXPECT_TRUE(nlohmann::json::accept(limitsFile())) << limitsFile();
}

TEST_P(StatusLineScript, SomethingElseThanAFileInPlaceOfItsFilesLeavesNothingBehind) {
    // A folder (or a FIFO) where limits.json or last-run belongs: nothing is written, no
    // temporary file is left in the folder or beside it, and the status line still shows.
    for (const char* name : {"limits.json", "last-run"}) {
        SCOPED_TRACE(name);
        const fs::path folder = home.claude() / "quillmark" / name;
        fs::create_directories(folder);
        for (int run = 0; run < 3; ++run) {
            auto result = runScript(kBothWindows);
            EXPECT_EQ(result.status, 0);
            EXPECT_EQ(result.out, "previous: " + std::string(kBothWindows) + "\n");
            EXPECT_EQ(result.err, "");
        }
        EXPECT_TRUE(fs::is_empty(folder));
        expectNoTemporaryFiles();
        fs::remove(folder);
    }
    const fs::path fifo = Limits::path();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto result = runScript(kBothWindows);
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(fs::is_fifo(fifo));
    expectNoTemporaryFiles();
}

TEST_P(StatusLineScript, UnwritableFolderShowsTheStatusLineWithoutErrors) {
    // A folder nobody can create files in, root included.
    fs::remove_all(home.claude() / "quillmark");
    fs::create_directory_symlink("/proc/self/fdinfo", home.claude() / "quillmark");
    auto result = runScript(kBothWindows);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");  // the previous status line was in that folder
    EXPECT_EQ(result.err, "");
}

TEST_P(StatusLineScript, HugeInputIsCappedAndStillPassedOn) {
    // 3 MB, far beyond what Claude Code sends: cut, so not recorded; the previous status line
    // still runs, and the first megabyte reaches it.
    home.write(".claude/quillmark/limits.json", "earlier");
    home.write(".claude/quillmark/last-run", "earlier");
    std::string huge = R"({"rate_limits":{"five_hour":{"used_percentage":5}},"pad":")" +
                       std::string(3'000'000, 'x') + "\"}";
    setPrevious("wc -c");
    auto result = runScript(huge);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "1048576\n");
    EXPECT_EQ(limitsFile(), "earlier");
    EXPECT_EQ(lastRun(), "earlier");
    expectNoTemporaryFiles();

    // Half a megabyte is still read whole.
    std::string large = R"({"pad":")" + std::string(500'000, 'x') +
                        R"(","rate_limits":{"five_hour":{"used_percentage":5}}})";
    result = runScript(large);
    EXPECT_EQ(result.out, std::to_string(large.size()) + "\n");
    expectLastRun("ok");
    EXPECT_EQ(Limits::load()->fiveHour->percent, 5);
}

TEST_P(StatusLineScript, StalledInputIsGivenUpAndLeavesTheFilesAlone) {
    home.write(".claude/quillmark/limits.json", "earlier");
    setPrevious("echo shown anyway");
    auto result = test::runWithStalledInput({GetParam(), script.string()}, R"({"rate_limits":)");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "shown anyway\n");
    EXPECT_EQ(limitsFile(), "earlier");
    expectNoTemporaryFiles();
}

TEST_P(StatusLineScript, PreviousCommandRunsOnceExactlyAsWritten) {
    setPrevious(
        "printf '%s|' \"it's\" '$HOME' \"`echo tick`\" \"$(echo dollar)\"; "
        "echo once >> \"$HOME/runs\"\n"
        "cat > /dev/null; printf 'second line\\n'; exit 3");
    // Shell syntax inside Claude Code's input is data, never run.
    std::string input = R"j({"x":"$(touch $HOME/pwned)","y":"`touch $HOME/pwned`"})j";
    auto result = runScript(input);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "it's|$HOME|tick|dollar|second line\n");
    EXPECT_EQ(readFile(home.path() / "runs"), "once\n");
    EXPECT_FALSE(fs::exists(home.path() / "pwned"));
}

TEST_P(StatusLineScript, WithoutPreviousStatusLinePrintsNothing) {
    fs::remove(home.claude() / "quillmark/previous-statusline");
    auto result = runScript(kBothWindows);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    expectLastRun("ok");

    // The folder deleted by hand is made again.
    fs::remove_all(home.claude() / "quillmark");
    result = runScript(kBothWindows);
    EXPECT_EQ(result.status, 0);
    expectLastRun("ok");
}

TEST_P(StatusLineScript, ConcurrentRunsNeverShowHalfAFile) {
    setPrevious("cat > /dev/null");
    std::vector<int> running;
    for (int i = 0; i < 12; ++i) {
        std::string input = R"({"rate_limits":{"five_hour":{"used_percentage":)" +
                            std::to_string(i) + R"(}},"pad":")" + std::string(20'000, 'p') + "\"}";
        running.push_back(test::start({GetParam(), script.string()}, input));
    }
    // While they run, every read of the limits file finds a whole file or none.
    int reads = 0;
    while (!running.empty()) {
        if (auto bytes = platform::AtomicFile::read(Limits::path())) {
            ++reads;
            EXPECT_TRUE(Limits::parse(*bytes)) << *bytes;
        }
        std::erase_if(running, [](int pid) {
            auto status = test::poll(pid);
            if (status) {
                EXPECT_EQ(*status, 0);
            }
            return status.has_value();
        });
    }
    EXPECT_GT(reads, 0);
    ASSERT_TRUE(Limits::load());
    expectNoTemporaryFiles();
}

TEST_P(StatusLineScript, WritesBesideItselfWhereverClaudeCodeKeepsItsFolder) {
    // Claude Code's folder elsewhere (as CLAUDE_CONFIG_DIR makes it), with a space in its path;
    // the script knows nothing of that but where it lies.
    const fs::path folder = home.path() / "work" / "claude config";
    script = installScript(folder);
    home.write("work/claude config/quillmark/previous-statusline", "echo from elsewhere");
    platform::Paths::chooseClaudeDir(folder);
    auto result = runScript(kBothWindows);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "from elsewhere\n");
    EXPECT_EQ(Limits::path(), folder / "quillmark" / "limits.json");
    ASSERT_TRUE(Limits::load());
    EXPECT_EQ(Limits::load()->fiveHour->percent, 42.5);
    expectLastRun("ok");
    EXPECT_FALSE(fs::exists(home.claude() / "quillmark" / "limits.json"));
}

INSTANTIATE_TEST_SUITE_P(Shells, StatusLineScript, ::testing::Values("dash", "bash"),
                         [](const auto& shell) { return std::string(shell.param); });

}  // namespace
