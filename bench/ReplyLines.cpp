/*
 * Builds session-log reply lines for benchmarks: short one-line replies, three-line streamed
 * replies, and whole files of short replies. Ids come from token, which mixes `n` with a salt, so
 * the same `n` always gives the same ids and writing a reply number again reads as another line of
 * the same reply. writeReplies numbers replies through `next` and dates them with a fixed-seed
 * generator, so the same arguments give the same tree.
 */
#include "bench/ReplyLines.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <random>

namespace brimwell::bench {

namespace fs = std::filesystem;

namespace {

// The timestamp Claude Code writes: UTC with milliseconds.
std::string timestamp(double date) {
    // Flooring first truncates to whole milliseconds: date 12.3456 gives millis 12345, seconds 12
    // and the suffix ".345Z".
    const auto millis = static_cast<int64_t>(std::floor(date * 1000));
    const auto seconds = static_cast<time_t>(millis / 1000);
    tm parts;
    gmtime_r(&seconds, &parts);
    char whole[24], stamp[32];
    std::strftime(whole, sizeof whole, "%Y-%m-%dT%H:%M:%S", &parts);
    std::snprintf(stamp, sizeof stamp, "%s.%03dZ", whole, static_cast<int>(millis % 1000));
    return stamp;
}

}  // namespace

// The request and message ids both come from `n`, so a later line for the same `n` with a larger
// `output` is the same reply grown, as the raising benchmark relies on.
std::string replyLine(uint64_t n, double date, int64_t output) {
    const std::string stamp = timestamp(date);
    char line[512];
    std::snprintf(line, sizeof line,
                  "{\"type\":\"assistant\",\"timestamp\":\"%s\",\"requestId\":\"req_%llu\","
                  "\"message\":{\"id\":\"msg_%llu\",\"model\":\"claude-sonnet-4-5-20250929\","
                  "\"usage\":{\"input_tokens\":4,\"cache_creation_input_tokens\":120,"
                  "\"cache_read_input_tokens\":20000,\"output_tokens\":%lld}}}\n",
                  stamp.c_str(), static_cast<unsigned long long>(n),
                  static_cast<unsigned long long>(n), static_cast<long long>(output));
    return line;
}

namespace {

// `length` letters and digits that look random, the same for the same `n` and `salt`.
std::string token(uint64_t n, uint64_t salt, int length) {
    static constexpr char alphabet[] =
        "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // The multiply and add seed the state from `n` and `salt`; each round mixes it again, so every
    // character depends on all earlier rounds, and `% 62` picks one of the 62 alphabet characters.
    uint64_t x = n * 0x9e3779b97f4a7c15ull + salt;
    std::string out;
    for (int i = 0; i < length; ++i) {
        x ^= x >> 31;
        x *= 0xbf58476d1ce4e5b9ull;
        x ^= x >> 29;
        out += alphabet[x % 62];
    }
    return out;
}

std::string uuid(uint64_t n, uint64_t salt) {
    // Only the 8-4-4-4-12 shape of a UUID: the characters are letters and digits, not hex.
    const std::string t = token(n, salt, 32);
    return t.substr(0, 8) + "-" + t.substr(8, 4) + "-" + t.substr(12, 4) + "-" + t.substr(16, 4) +
           "-" + t.substr(20, 12);
}

}  // namespace

std::string streamedReply(uint64_t n, double date) {
    const std::string stamp = timestamp(date);
    // Each id kind uses its own salt (1 to 9 across this function), so ids of different kinds for
    // the same `n` differ.
    const std::string id = "msg_01" + token(n, 1, 22);
    const std::string request = "req_011" + token(n, 2, 22);
    // Replies 0 to 39 share one session, 40 to 79 the next.
    const std::string session = uuid(n / 40, 3);  // a session holds a few dozen replies
    // What Claude Code streams: thinking with its signature, then text, then a tool call.
    const std::string blocks[] = {
        "{\"type\":\"thinking\",\"thinking\":\"The test fails because the parser stops at the "
        "first empty line; the loop in readBlock should skip blank lines instead of returning. "
        "I'll check how the caller handles an empty result first.\",\"signature\":\"" +
            token(n, 4, 240) + "\"}",
        "{\"type\":\"text\",\"text\":\"The parser returns early on the first blank line, so "
        "everything after it is dropped. I'll change the loop in `readBlock` to skip blank "
        "lines and add a test with two paragraphs separated by an empty line, then run the "
        "tests again.\"}",
        "{\"type\":\"tool_use\",\"id\":\"toolu_01" + token(n, 5, 22) +
            "\",\"name\":\"Edit\",\"input\":{\"file_path\":\"/home/me/src/project/src/"
            "parser.cpp\",\"old_string\":\"    if (line.empty()) return block;\\n    "
            "block.push_back(line);\",\"new_string\":\"    if (line.empty()) continue;\\n    "
            "block.push_back(line);\",\"replace_all\":false}}",
    };
    // The last count, 300, is the reply's final output and matches replyLine's default.
    const int64_t outputs[] = {3, 9, 300};
    std::string text;
    // Chains the lines: the first line's parent is uuid(n, 6), and each later line's parent is the
    // uuid of the line before it.
    std::string parent = uuid(n, 6);
    for (int i = 0; i < 3; ++i) {
        const std::string self = uuid(n, 7 + static_cast<uint64_t>(i));
        char usage[320];
        std::snprintf(usage, sizeof usage,
                      "{\"input_tokens\":4,\"cache_creation_input_tokens\":120,"
                      "\"cache_read_input_tokens\":20000,\"cache_creation\":{"
                      "\"ephemeral_5m_input_tokens\":120,\"ephemeral_1h_input_tokens\":0},"
                      "\"output_tokens\":%lld,\"service_tier\":\"standard\"}",
                      static_cast<long long>(outputs[i]));
        text += "{\"parentUuid\":\"" + parent +
                "\",\"isSidechain\":false,\"userType\":\"external\",\"cwd\":\"/home/me/src/"
                "project\",\"sessionId\":\"" +
                session +
                "\",\"version\":\"2.0.14\",\"gitBranch\":\"main\",\"message\":{\"id\":\"" + id +
                "\",\"type\":\"message\",\"role\":\"assistant\",\"model\":\"claude-sonnet-4-5-"
                "20250929\",\"content\":[" +
                blocks[i] + "],\"stop_reason\":null,\"stop_sequence\":null,\"usage\":" + usage +
                "},\"requestId\":\"" + request + "\",\"type\":\"assistant\",\"uuid\":\"" + self +
                "\",\"timestamp\":\"" + stamp + "\"}\n";
        parent = self;
    }
    return text;
}

void writeReplies(const fs::path& root, int files, int perFile, uint64_t& next, double now) {
    std::mt19937_64 random(42);
    const double start = now - 30 * 86400.0;
    for (int f = 0; f < files; ++f) {
        // `f % 20` spreads the files over 20 project folders; the file name uses `f` itself, so
        // names stay distinct within one call.
        const fs::path dir = root / ("-home-me-project-" + std::to_string(f % 20));
        fs::create_directories(dir);
        std::string text;
        for (int i = 0; i < perFile; ++i)
            text += replyLine(next++,
                              start + static_cast<double>(random() % (30ull * 86400'000)) / 1000);
        FILE* out = std::fopen((dir / ("session-" + std::to_string(f) + ".jsonl")).c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), out);
        std::fclose(out);
    }
}

}  // namespace brimwell::bench
