#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "LogLines.h"
#include "support/Process.h"
#include "support/TempHome.h"
#include "usage/LogAccess.h"
#include "usage/Scanner.h"

using brimwell::test::TempHome;
namespace LogAccess = brimwell::usage::LogAccess;
namespace fs = std::filesystem;

namespace {

// What the store says after a scan of the whole tree.
std::optional<std::string> afterScan(const std::optional<fs::path>& claudeDir,
                                     const std::vector<fs::path>& roots) {
    brimwell::usage::Scanner scanner(roots);
    scanner.scan();
    return LogAccess::problem(claudeDir, roots, scanner.unreadable());
}

}  // namespace

TEST(LogAccess, SaysTheFirstThingThatKeepsLogsFromBeingRead) {
    TempHome home;
    const std::string line = brimwell::test::ReplyLine().line();
    for (const char* log : {"p/a.jsonl", "p/b.jsonl", "q/s/subagents/agent-1.jsonl"})
        home.write(fs::path(".claude/projects") / log, line);
    // Not a log: never opened, so its permissions do not matter.
    ::chmod(home.write(".claude/projects/p/notes.txt", "").c_str(), 0);
    const fs::path projects = home.claude() / "projects";
    // The second root does not exist: no logs there, nothing to say.
    const std::vector<fs::path> roots = {projects, home.config() / "claude" / "projects"};
    EXPECT_EQ(afterScan(home.claude(), roots), std::nullopt);

    // Root reads past permissions: the checks run as an ordinary user.
    const struct {
        std::vector<fs::path> closed;  // made unreadable for this case
        std::string start, end;        // of what is said
    } cases[] = {
        {{projects / "p/a.jsonl"},
         "Couldn't read Claude Code's log ~/.claude/projects/p/a.jsonl: Permission denied",
         ""},
        {{projects / "p/a.jsonl", projects / "p/b.jsonl"},
         "Couldn't read Claude Code's log ~/.claude/projects/p/",
         ".jsonl: Permission denied (and 1 more)"},
        {{projects / "q/s"},
         "Couldn't read Claude Code's logs in ~/.claude/projects/q/s: Permission denied",
         ""},
        {{projects},
         "Couldn't read Claude Code's logs in ~/.claude/projects: Permission denied",
         ""},
        {{home.claude()}, "No Claude Code logs under ~/.claude: Permission denied", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        for (const auto& path : c.closed) ::chmod(path.c_str(), 0);
        const auto said = brimwell::test::inChildAsUser(home.path(), [&] {
            const auto problem = afterScan(home.claude(), roots);
            std::fprintf(stderr, "said: %s\n", problem.value_or("nothing").c_str());
            return problem && problem->starts_with(c.start) && problem->ends_with(c.end);
        });
        EXPECT_EQ(said, true);
        for (const auto& path : c.closed)
            ::chmod(path.c_str(), fs::is_directory(path) ? 0755 : 0644);
    }

    // Without a folder of Claude Code's, the roots alone; a root that is a file is said.
    TempHome other;
    other.write("logs", "a file");
    EXPECT_EQ(afterScan(std::nullopt, {other.path() / "logs"}),
              "Couldn't read Claude Code's logs in ~/logs: it isn't a folder");
    EXPECT_EQ(afterScan(other.path() / "logs", {}),
              "No Claude Code logs under ~/logs: it isn't a folder");
    EXPECT_EQ(afterScan(other.path() / "none", {other.path() / "none" / "projects"}),
              "No Claude Code logs under ~/none: the folder doesn't exist");
}
