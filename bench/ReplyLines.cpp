#include "bench/ReplyLines.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <random>

namespace brimwell::bench {

namespace fs = std::filesystem;

std::string replyLine(uint64_t n, double date, int64_t output) {
    const auto millis = static_cast<int64_t>(std::floor(date * 1000));
    const auto seconds = static_cast<time_t>(millis / 1000);
    tm parts;
    gmtime_r(&seconds, &parts);
    char whole[24], stamp[32];
    std::strftime(whole, sizeof whole, "%Y-%m-%dT%H:%M:%S", &parts);
    std::snprintf(stamp, sizeof stamp, "%s.%03dZ", whole, static_cast<int>(millis % 1000));
    char line[512];
    std::snprintf(line, sizeof line,
                  "{\"type\":\"assistant\",\"timestamp\":\"%s\",\"requestId\":\"req_%llu\","
                  "\"message\":{\"id\":\"msg_%llu\",\"model\":\"claude-sonnet-4-5-20250929\","
                  "\"usage\":{\"input_tokens\":4,\"cache_creation_input_tokens\":120,"
                  "\"cache_read_input_tokens\":20000,\"output_tokens\":%lld}}}\n",
                  stamp, static_cast<unsigned long long>(n), static_cast<unsigned long long>(n),
                  static_cast<long long>(output));
    return line;
}

std::string streamedReply(uint64_t n, double date) {
    return replyLine(n, date, 3) + replyLine(n, date, 9) + replyLine(n, date, 300);
}

void writeReplies(const fs::path& root, int files, int perFile, uint64_t& next, double now) {
    std::mt19937_64 random(42);
    const double start = now - 30 * 86400.0;
    for (int f = 0; f < files; ++f) {
        const fs::path dir = root / ("-home-me-project-" + std::to_string(f % 20));
        fs::create_directories(dir);
        std::string text;
        for (int i = 0; i < perFile; ++i)
            text +=
                replyLine(next++, start + static_cast<double>(random() % (30ull * 86400'000)) / 1000);
        FILE* out = std::fopen((dir / ("session-" + std::to_string(f) + ".jsonl")).c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), out);
        std::fclose(out);
    }
}

}  // namespace brimwell::bench
