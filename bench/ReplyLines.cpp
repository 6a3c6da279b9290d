#include "bench/ReplyLines.h"

#include <cstdio>
#include <ctime>
#include <random>

namespace brimwell::bench {

namespace fs = std::filesystem;

std::string replyLine(uint64_t n, double date) {
    const time_t seconds = static_cast<time_t>(date);
    tm parts;
    gmtime_r(&seconds, &parts);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S.000Z", &parts);
    char line[512];
    std::snprintf(line, sizeof line,
                  "{\"type\":\"assistant\",\"timestamp\":\"%s\",\"requestId\":\"req_%llu\","
                  "\"message\":{\"id\":\"msg_%llu\",\"model\":\"claude-sonnet-4-5-20250929\","
                  "\"usage\":{\"input_tokens\":4,\"cache_creation_input_tokens\":120,"
                  "\"cache_read_input_tokens\":20000,\"output_tokens\":300}}}\n",
                  stamp, static_cast<unsigned long long>(n), static_cast<unsigned long long>(n));
    return line;
}

void writeReplies(const fs::path& root, int files, int perFile, uint64_t& next, double now) {
    std::mt19937_64 random(42);
    const double start = now - 30 * 86400.0;
    for (int f = 0; f < files; ++f) {
        const fs::path dir = root / ("-home-me-project-" + std::to_string(f % 20));
        fs::create_directories(dir);
        std::string text;
        for (int i = 0; i < perFile; ++i)
            text += replyLine(next++, start + static_cast<double>(random() % (30 * 86400)));
        FILE* out = std::fopen((dir / ("session-" + std::to_string(f) + ".jsonl")).c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), out);
        std::fclose(out);
    }
}

}  // namespace brimwell::bench
