#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "app/ReportCommand.h"
#include "app/StatusLineCommands.h"
#include "app/TrayApplication.h"
#include "drawing/render/RenderCommand.h"
#include "panel/RenderPanelCommand.h"

namespace {

// Exit status for a command line the program doesn't understand.
constexpr int kUsageError = 2;

void printUsage(std::FILE* out) {
    std::fprintf(
        out,
        "Brimwell %s: Claude Code usage in the system tray.\n"
        "\n"
        "Usage: brimwell                start Brimwell in the tray\n"
        "       brimwell [command]\n"
        "  --report [--json]        print the token usage and limits (--json: as JSON)\n"
        "  --install-status-line    let Claude Code report plan usage to Brimwell\n"
        "  --remove-status-line     put Claude Code's previous status line back\n"
        "  --status-line-state      tell whether Claude Code's status line is set up\n"
        "  --version                show the version\n"
        "  --help                   show this text\n"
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

// The first argument that the command in argv[1] (or "--report" anywhere) doesn't take.
const char* firstUnknown(int argc, char** argv) {
    const std::string_view command = argv[1];
    std::vector<std::string_view> takes;
    if (brimwell::app::ReportCommand::wanted(argc, argv)) {
        takes = {"--report", "--json"};
    } else if (isOneOf(command, {"--version", "--install-status-line", "--remove-status-line",
                                 "--status-line-state"})) {
        takes = {command};
    }
    for (int i = 1; i < argc; ++i)
        if (std::find(takes.begin(), takes.end(), argv[i]) == takes.end()) return argv[i];
    return nullptr;
}

int usageError(const char* arg) {
    if (isRenderCommand(arg)) {
        std::fprintf(stderr, "Missing arguments after %s\n\n", arg);
    } else if (arg[0] == '-') {
        std::fprintf(stderr, "Unknown option: %s\n\n", arg);
    } else {
        std::fprintf(stderr, "Unexpected argument: %s\n\n", arg);
    }
    printUsage(stderr);
    return kUsageError;
}

}  // namespace

int main(int argc, char** argv) {
    // Render commands come first and end the process.
    if (auto status = brimwell::drawing::render::runRenderCommand(argc, argv)) return *status;
    if (auto status = brimwell::panel::RenderPanelCommand::run(argc, argv)) return *status;
    if (argc < 2) return brimwell::app::runTrayApplication(argc, argv);
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            printUsage(stdout);
            return 0;
        }
    }
    if (const char* unknown = firstUnknown(argc, argv)) return usageError(unknown);
    if (auto status = brimwell::app::StatusLineCommands::run(argc, argv)) return *status;
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s\n", BRIMWELL_VERSION);
        return 0;
    }
    return brimwell::app::ReportCommand::run(argc, argv);
}
