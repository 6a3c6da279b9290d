#include <stdio_ext.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/ReportCommand.h"
#include "app/ShowCommand.h"
#include "app/StatusLineCommands.h"
#include "app/TrayApplication.h"
#include "app/WatchCommand.h"
#include "drawing/render/RenderCommand.h"
#include "panel/RenderPanelCommand.h"
#include "platform/Defaults.h"
#include "platform/Paths.h"
#include "platform/Setting.h"

namespace {

// Exit status for a command line the program doesn't understand.
constexpr int kUsageError = 2;

void printUsage(std::FILE* out) {
    std::fprintf(
        out,
        "Brimwell %s: Claude Code usage in the system tray.\n"
        "\n"
        "Usage: brimwell [command]\n"
        "Without a command, Brimwell starts in the tray.\n"
        "\n"
        "Commands:\n"
        "  --report [--json] [--days N]\n"
        "                           print the token usage and limits (--json: as JSON), with\n"
        "                           the last N days (1 to 366, 7 by default) day by day\n"
        "  --install-status-line    let Claude Code report plan usage to Brimwell\n"
        "  --remove-status-line     put Claude Code's previous status line back\n"
        "  --status-line-state      tell whether Claude Code's status line is set up\n"
        "  --show                   open the panel of the running Brimwell (or start it)\n"
        "  --watch [--format json|waybar|i3bar|text]\n"
        "                           print a line for status bars now and on every change\n"
        "  --version                show the version\n"
        "  --help                   show this text\n"
        "\n"
        "The report and the status-line commands take --claude-dir DIR: Claude Code's folder\n"
        "(else the one chosen in the settings, else $CLAUDE_CONFIG_DIR, else ~/.claude).\n"
        "\n"
        "Pictures as PNG files, without a display (folders must exist):\n"
        "  --render-icon PATH SIZE              the icon, SIZE x SIZE pixels\n"
        "  --render-card PATH SIZE              the icon's picture without its tile\n"
        "  --render-card-frames DIR SIZE COUNT  COUNT frames DIR/c000.png ... of the card\n"
        "  --render-demo DIR [--dark]           154 frames DIR/f000.png ... of one dial\n"
        "  --render-sequence DIR                94 frames DIR/s000.png ... of two dials\n"
        "  --arrival-strip PATH                 a dial arriving, light and dark\n"
        "  --preview PATH [PHASE]               nine dials from empty to full, light and dark\n"
        "  --render-panel PATH [--settings] [--dark]\n"
        "                                       the panel as it would show now\n"
        "\n"
        "Environment: BRIMWELL_STATUS=window shows the dials in a window of their own instead of\n"
        "the tray; BRIMWELL_SELFTEST=1 runs the tray's self-test; BRIMWELL_ALLOW_SECOND=1 lets a\n"
        "second instance start.\n"
        "\n"
        "Exit status: 0 when done, 1 when a command fails (the reason is on standard error),\n"
        "2 for a command line it doesn't understand (unknown option, missing arguments).\n",
        BRIMWELL_VERSION);
}

bool isOneOf(std::string_view arg, std::initializer_list<std::string_view> known) {
    for (std::string_view k : known)
        if (arg == k) return true;
    return false;
}

// The render commands: present here only when too few arguments follow them.
bool isRenderCommand(std::string_view arg) {
    return isOneOf(arg, {"--render-icon", "--render-card", "--render-card-frames", "--render-demo",
                         "--render-sequence", "--arrival-strip", "--preview", "--render-panel"});
}

// What is wrong with the command line for the command in argv[1] (or "--report" anywhere): an
// argument that command doesn't take, an option without its value, a value that doesn't fit;
// nothing when all is well.
std::optional<std::string> problem(int argc, char** argv) {
    const std::string_view command = argv[1];
    std::vector<std::string_view> switches, withValue;
    if (brimwell::app::ReportCommand::wanted(argc, argv)) {
        switches = {"--report", "--json"};
        withValue = {"--days", "--claude-dir"};
    } else if (isOneOf(command,
                       {"--install-status-line", "--remove-status-line", "--status-line-state"})) {
        switches = {command};
        withValue = {"--claude-dir"};
    } else if (command == "--version" || command == "--show") {
        switches = {command};
    } else if (command == "--watch") {
        switches = {command};
        withValue = {"--format"};
    }
    auto has = [](const std::vector<std::string_view>& list, std::string_view arg) {
        return std::find(list.begin(), list.end(), arg) != list.end();
    };
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (has(switches, arg)) continue;
        if (has(withValue, arg)) {
            if (i + 1 == argc) return "Missing arguments after " + std::string(arg);
            const std::string_view value = argv[++i];
            if (arg == "--days" && !brimwell::app::ReportCommand::days(value))
                return "--days takes a whole number from 1 to 366, not " + std::string(value);
            if (arg == "--claude-dir" && value.empty()) return "--claude-dir takes a folder";
            if (arg == "--format" && !brimwell::app::WatchLine::format(value))
                return "--format takes json, waybar, i3bar or text, not " + std::string(value);
            continue;
        }
        if (isRenderCommand(arg)) return "Missing arguments after " + std::string(arg);
        if (arg.starts_with('-')) return "Unknown option: " + std::string(arg);
        return "Unexpected argument: " + std::string(arg);
    }
    return std::nullopt;
}

int usageError(const std::string& problem) {
    std::fprintf(stderr, "%s\n\n", problem.c_str());
    printUsage(stderr);
    return kUsageError;
}

// Claude Code's folder for a command: the one after --claude-dir (relative to the working
// folder), else the one the settings choose.
void chooseClaudeDir(int argc, char** argv) {
    namespace Paths = brimwell::platform::Paths;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--claude-dir") != 0) continue;
        std::error_code ec;
        const std::filesystem::path absolute = std::filesystem::absolute(argv[i + 1], ec);
        Paths::chooseClaudeDir(ec ? std::filesystem::path(argv[i + 1]) : absolute);
        return;
    }
    const brimwell::platform::Defaults defaults(Paths::settingsFile());
    Paths::chooseClaudeDir(brimwell::platform::Setting::claudeDir(defaults));
}

// A command's exit status once what it printed is really written: standard output is flushed
// and closed, and when that fails (a full disk, /dev/full, a closed pipe), the reason goes to
// standard error and the status becomes 1. Standard output that was closed before the program
// started, with nothing written to it, is no failure.
int withOutputWritten(int status) {
    const bool pending = __fpending(stdout) != 0;
    const bool failedBefore = std::ferror(stdout) != 0;
    const bool closeFailed = std::fclose(stdout) != 0;
    const int error = errno;
    if (!failedBefore && !(closeFailed && (pending || error != EBADF))) return status;
    // The reason is known when closing failed; a write that failed before it left none.
    std::fprintf(stderr, "brimwell: couldn't write the output%s%s\n", closeFailed ? ": " : "",
                 closeFailed ? std::strerror(error) : "");
    return 1;
}

int runCommand(int argc, char** argv) {
    // Render commands come first and end the process.
    if (auto status = brimwell::drawing::render::runRenderCommand(argc, argv)) return *status;
    if (auto status = brimwell::panel::RenderPanelCommand::run(argc, argv)) return *status;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            printUsage(stdout);
            return 0;
        }
    }
    if (auto wrong = problem(argc, argv)) return usageError(*wrong);
    chooseClaudeDir(argc, argv);
    if (std::strcmp(argv[1], "--show") == 0) return brimwell::app::ShowCommand::run(argc, argv);
    if (std::strcmp(argv[1], "--watch") == 0) {
        auto format = brimwell::app::WatchLine::Format::text;
        for (int i = 2; i + 1 < argc; ++i)
            if (std::strcmp(argv[i], "--format") == 0)
                format = *brimwell::app::WatchLine::format(argv[i + 1]);
        return brimwell::app::WatchCommand::run(format);
    }
    if (auto status = brimwell::app::StatusLineCommands::run(argc, argv)) return *status;
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s\n", BRIMWELL_VERSION);
        return 0;
    }
    return brimwell::app::ReportCommand::run(argc, argv);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return brimwell::app::runTrayApplication(argc, argv);
    // A command's output (a report of a year's days is some 30 KB) is held until it ends, so
    // that a write that fails does so when the output is closed, where its reason is known.
    static char held[1 << 20];
    std::setvbuf(stdout, held, _IOFBF, sizeof held);
    return withOutputWritten(runCommand(argc, argv));
}
