// brimwell-loggen BYTES [SEED]: writes a generated session-log tree into a fresh temporary home
// ($TMPDIR or /tmp) and prints that home and what a scan must count, as JSON. Try:
//   home=$(brimwell-loggen 100M | jq -r .home); env HOME=$home brimwell --report --json
#include <cstdio>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "bench/LogTreeGenerator.h"
#include "usage/Store.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: brimwell-loggen BYTES[K|M|G] [SEED]\n");
        return 2;
    }
    char* end = nullptr;
    double bytes = std::strtod(argv[1], &end);
    if (*end == 'K') bytes *= 1024;
    if (*end == 'M') bytes *= 1024 * 1024;
    if (*end == 'G') bytes *= 1024.0 * 1024 * 1024;
    const char* tmp = std::getenv("TMPDIR");
    std::string home = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/brimwell-logs-XXXXXX";
    if (!mkdtemp(home.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    brimwell::bench::LogTreeGenerator::Options options;
    options.bytes = static_cast<uint64_t>(bytes);
    options.seed = argc > 2 ? static_cast<uint32_t>(std::atoi(argv[2])) : 1;
    options.now = brimwell::usage::Store::systemClock();
    const auto written = brimwell::bench::LogTreeGenerator::generate(
        std::filesystem::path(home) / ".claude" / "projects", options);
    const auto& t = written.totals;
    nlohmann::ordered_json out = {{"home", home},
                                  {"files", written.files},
                                  {"bytes", written.bytes},
                                  {"allTime",
                                   {{"input", t.input},
                                    {"output", t.output},
                                    {"cacheWrite", t.cacheWrite},
                                    {"cacheRead", t.cacheRead},
                                    {"replies", t.replies},
                                    {"total", t.total()}}}};
    std::printf("%s\n", out.dump(2).c_str());
    return 0;
}
