#include <cstdio>
#include <cstring>

#include "drawing/render/RenderCommand.h"

namespace {

void printUsage() {
    std::printf(
        "Brimwell %s: Claude Code usage in the system tray.\n"
        "\n"
        "Usage: brimwell [option]\n"
        "  --help       show this text\n"
        "  --version    show the version\n",
        BRIMWELL_VERSION);
}

}  // namespace

int main(int argc, char** argv) {
    if (auto status = brimwell::drawing::render::runRenderCommand(argc, argv)) return *status;
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s\n", BRIMWELL_VERSION);
        return 0;
    }
    printUsage();
    return 0;
}
