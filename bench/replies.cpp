// brimwell-replies ROOT COUNT [FILES] [BATCHES] [PAUSE] [SHARING]: appends COUNT replies, each
// streamed over three lines, to FILES session logs (default 100) under the log folder ROOT, in
// BATCHES rounds of appends (default 1) PAUSE seconds apart (default 0): the replies a running
// Brimwell sees arrive. They are dated a millisecond apart, SHARING replies to each millisecond
// (default 1), the last before the tool started. Every fourth log is a subagent's, in a folder
// of its own. The reply ids differ from run to run.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/ReplyLines.h"
#include "usage/Store.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: brimwell-replies ROOT COUNT [FILES] [BATCHES] [PAUSE] [SHARING]\n");
        return 2;
    }
    const fs::path root = argv[1];
    const uint64_t count = std::strtoull(argv[2], nullptr, 10);
    const uint64_t files = argc > 3 ? std::max(1ull, std::strtoull(argv[3], nullptr, 10)) : 100;
    const uint64_t batches = argc > 4 ? std::max(1ull, std::strtoull(argv[4], nullptr, 10)) : 1;
    const double pause = argc > 5 ? std::strtod(argv[5], nullptr) : 0;
    const uint64_t sharing = argc > 6 ? std::max(1ull, std::strtoull(argv[6], nullptr, 10)) : 1;

    std::vector<fs::path> logs;
    const uint64_t projects = std::max<uint64_t>(1, files / 200);
    for (uint64_t i = 0; i < files; ++i) {
        const fs::path project = root / ("-home-me-src-project-" + std::to_string(i % projects));
        const std::string session = "session-" + std::to_string(i);
        logs.push_back(i % 4 == 3 ? project / session / "subagents" / "agent-1.jsonl"
                                  : project / (session + ".jsonl"));
        fs::create_directories(logs.back().parent_path());
    }
    std::mt19937_64 random(std::random_device{}());
    uint64_t next = random() >> 16;  // reply numbers of this run
    std::vector<std::string> text(files);
    const double start = brimwell::usage::Store::systemClock();
    for (uint64_t batch = 0; batch < batches; ++batch) {
        if (batch != 0) std::this_thread::sleep_for(std::chrono::duration<double>(pause));
        const uint64_t end = count * (batch + 1) / batches;
        for (uint64_t n = count * batch / batches; n < end; ++n) {
            const double date =
                start - static_cast<double>((count - n + sharing - 1) / sharing) / 1000;
            text[n % files] += brimwell::bench::streamedReply(next++, date);
        }
        for (uint64_t i = 0; i < files; ++i) {
            if (text[i].empty()) continue;
            if (FILE* out = std::fopen(logs[i].c_str(), "ab")) {
                std::fwrite(text[i].data(), 1, text[i].size(), out);
                std::fclose(out);
            }
            text[i].clear();
        }
    }
    return 0;
}
