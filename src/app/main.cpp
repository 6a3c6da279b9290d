#include <cstdio>
#include <cstring>

#include "app/ReportCommand.h"
#include "app/StatusLineCommands.h"
#include "app/TrayApplication.h"
#include "drawing/render/RenderCommand.h"
#include "panel/RenderPanelCommand.h"

namespace {

void printUsage() {
    std::printf(
        "Brimwell %s: Claude Code usage in the system tray.\n"
        "\n"
        "Usage: brimwell            start Brimwell in the tray\n"
        "       brimwell [option]\n"
        "  --help       show this text\n"
        "  --version    show the version\n"
        "  --report     print the token usage and limits (add --json for JSON)\n"
        "  --render-panel PATH [--settings] [--dark]\n"
        "               write the panel as it would show now to a PNG (no display needed)\n"
        "  --install-status-line  let Claude Code report plan usage to Brimwell\n"
        "  --remove-status-line   put Claude Code's previous status line back\n"
        "  --status-line-state    tell whether Claude Code's status line is set up\n",
        BRIMWELL_VERSION);
}

}  // namespace

int main(int argc, char** argv) {
    // Render commands come first and end the process.
    if (auto status = brimwell::drawing::render::runRenderCommand(argc, argv)) return *status;
    if (auto status = brimwell::panel::RenderPanelCommand::run(argc, argv)) return *status;
    if (auto status = brimwell::app::StatusLineCommands::run(argc, argv)) return *status;
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s\n", BRIMWELL_VERSION);
        return 0;
    }
    if (brimwell::app::ReportCommand::wanted(argc, argv))
        return brimwell::app::ReportCommand::run(argc, argv);
    if (argc == 1) return brimwell::app::runTrayApplication(argc, argv);
    printUsage();
    return 0;
}
