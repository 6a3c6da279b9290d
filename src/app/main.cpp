#include <stdio_ext.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/Commands.h"
#include "app/TrayApplication.h"

namespace {

// Exit status for a command line the program doesn't understand.
constexpr int kUsageError = 2;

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
    const brimwell::app::CommandLine& commands = brimwell::app::commands();
    const auto request = commands.parse(std::vector<std::string>(argv + 1, argv + argc));
    if (!request.command) {
        std::fprintf(stderr, "%s\n\n%s", request.problem.c_str(), commands.help().c_str());
        return kUsageError;
    }
    return request.command->run(request.arguments);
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
