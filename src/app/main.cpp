#include <cstdio>
#include <cstring>

#include "app/ReportCommand.h"

namespace {

void printUsage() {
    std::printf(
        "Brimwell %s: Claude Code usage in the system tray.\n"
        "\n"
        "Usage: brimwell [option]\n"
        "  --help       show this text\n"
        "  --version    show the version\n"
        "  --report     print the token usage and limits (add --json for JSON)\n",
        BRIMWELL_VERSION);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s\n", BRIMWELL_VERSION);
        return 0;
    }
    if (brimwell::app::ReportCommand::wanted(argc, argv))
        return brimwell::app::ReportCommand::run(argc, argv);
    printUsage();
    return 0;
}
