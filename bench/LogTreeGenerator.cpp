/*
 * Writes a synthetic tree of session logs under `root` until at least `options.bytes` are on disk,
 * and returns what a scanner should find there: the file and byte counts, one record per counted
 * reply, and their totals. `Tree` draws every choice from one engine seeded by `options.seed`, so
 * the same options give the same tree. `run` picks a project for each session; `session` builds a
 * file's text from prompts, snapshots, streamed replies and tool results; `write` stores it and
 * adds to the counts. `counted` merges the several lines of one streamed reply into one record.
 * Resumed sessions copy an earlier file's lines, so a reply can appear in several files but is
 * recorded once.
 */
#include "bench/LogTreeGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "platform/IsoDate.h"

namespace brimwell::bench {
namespace {

namespace fs = std::filesystem;

// Chosen with `random_() % 4`, so a name added here also needs that modulus changed.
constexpr const char* kModels[] = {"claude-sonnet-4-5-20250929", "claude-opus-4-1-20250805",
                                   "claude-haiku-4-5-20251001", "claude-opus-4-5-20251101"};
constexpr size_t kHuge = (8u << 20) + (1u << 20);  // a line of 9 MiB and more

// Source-like text that file contents, prompts and replies are cut from, each line already
// escaped for a JSON string (quotes, backslashes, tabs, non-ASCII text, the word "usage").
std::vector<std::string> makePool(std::mt19937_64& random) {
    const char* pieces[] = {
        "const auto usage = parse(\"usage\", options);",
        "\tif (value == nullptr) { return \"\\\\\"; }",
        "# Häufige Fragen — naïve café résumé 日本語 🚀",
        "def main(argv):\n    print(f\"{argv[0]}: done\")",
        "SELECT id, \"input_tokens\" FROM requests WHERE day > '2025-01-01';",
        "<div class=\"panel\">Tokens &amp; costs</div>",
        "    for (size_t i = 0; i < n; ++i) sum += values[i] * weights[i];",
        "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor.",
        "{\"type\": \"assistant\", \"note\": \"not a log line: it sits inside a file\"}",
        "export function usage(): string { return `tokens: ${count}`; }",
    };
    std::vector<std::string> pool;
    // Each of the 4000 lines gets a random number appended, so most pool lines differ even though
    // there are only ten pieces.
    for (int i = 0; i < 4000; ++i) {
        std::string line = pieces[random() % std::size(pieces)];
        line += " // " + std::to_string(random() % 100000);
        // `dump` escapes the text and wraps it in quotes, which `substr` strips. The newline
        // becomes an escaped `\n`, so pool lines can be joined into one JSON string with no raw
        // line break.
        std::string escaped = nlohmann::json(line + "\n").dump();
        pool.push_back(escaped.substr(1, escaped.size() - 2));
    }
    return pool;
}

// One generation pass. `written_`, `keys_` and `last_` grow across every session of `run`, and
// `random_` is shared by every helper, so the order of calls decides the tree.
class Tree {
public:
    Tree(const fs::path& root, const LogTreeGenerator::Options& options)
        : root_(root), options_(options), random_(options.seed), pool_(makePool(random_)) {}

    LogTreeGenerator::Written run() {
        // One project per 64 MiB, at least three. For example, 1 GiB gives 16 projects, while 100
        // MiB gives 100 MiB >> 26 = 1, raised to 3.
        const int projects = static_cast<int>(std::max<uint64_t>(3, options_.bytes >> 26));
        // A countdown shared by every session through a reference, so the huge lines appear in the
        // first sessions that have tool replies.
        int huge = options_.hugeLines;
        // The check runs only between sessions, so the total can exceed `options.bytes` by the
        // last session and its subagent file.
        while (written_.bytes < options_.bytes) {
            const std::string project =
                "-home-me-src-project-" + std::to_string(random_() % projects);
            session(root_ / project, huge);
        }
        // Totals are added after all merging, so each reply contributes its largest counts exactly
        // once.
        for (const usage::Rec& rec : written_.replies) written_.totals.add(rec);
        return written_;
    }

private:
    struct Session {
        std::string id;
        std::string text;
        double time;
        bool sidechain = false;
    };

    double uniform(double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random_);
    }
    bool chance(double p) { return uniform(0, 1) < p; }
    // The alphabet has 62 characters before its terminating null, so `% 62` never reaches the
    // null.
    std::string token(const char* prefix, int length) {
        static constexpr char alphabet[] =
            "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
        std::string out = prefix;
        for (int i = 0; i < length; ++i) out += alphabet[random_() % 62];
        return out;
    }
    // Random hex in the 8-4-4-4-12 layout, with the version and variant digits fixed.
    std::string uuid() {
        char text[40];
        std::snprintf(text, sizeof text, "%08x-%04x-4%03x-a%03x-%012llx",
                      static_cast<unsigned>(random_()), static_cast<unsigned>(random_() & 0xffff),
                      static_cast<unsigned>(random_() & 0xfff),
                      static_cast<unsigned>(random_() & 0xfff),
                      static_cast<unsigned long long>(random_() & 0xffffffffffffull));
        return text;
    }
    // A UTC time with milliseconds truncated. The 1% of stamps without a fraction is why `reply`
    // tries two parsers. Each call also draws from `random_`.
    std::string stamp(double t) {
        const time_t seconds = static_cast<time_t>(t);
        tm parts;
        gmtime_r(&seconds, &parts);
        char text[40];
        const int millis = static_cast<int>((t - static_cast<double>(seconds)) * 1000);
        if (chance(0.01)) {  // now and then without a fraction of a second
            std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
        } else {
            char base[32];
            std::strftime(base, sizeof base, "%Y-%m-%dT%H:%M:%S", &parts);
            std::snprintf(text, sizeof text, "%s.%03dZ", base, millis);
        }
        return text;
    }
    // About `bytes` of escaped text.
    std::string content(size_t bytes) {
        std::string out;
        out.reserve(bytes + 200);
        // Starts at a random pool line and wraps around. It stops once the size reaches `bytes`,
        // so it can overshoot by up to one pool line.
        for (size_t i = random_() % pool_.size(); out.size() < bytes; i = (i + 1) % pool_.size())
            out += pool_[i];
        return out;
    }
    size_t toolBytes() {
        // Mostly a few kilobytes, sometimes a whole large file.
        const double size = chance(0.05) ? uniform(100e3, 400e3) : std::exp(uniform(6.5, 10.5));
        return static_cast<size_t>(size * options_.toolShare);
    }

    // Leaves the object open after a trailing comma; every caller appends `message` and the
    // closing fields.
    std::string envelope(const Session& s, const char* type, const std::string& uuid) {
        return "{\"parentUuid\":\"" + uuid +
               "\",\"isSidechain\":" + (s.sidechain ? "true" : "false") +
               ",\"userType\":\"external\",\"cwd\":\"/home/me/src/project\",\"sessionId\":\"" +
               s.id + "\",\"version\":\"2.0.14\",\"gitBranch\":\"main\",\"type\":\"" + type + "\",";
    }

    void prompt(Session& s) {
        s.text += envelope(s, "user", uuid()) + "\"message\":{\"role\":\"user\",\"content\":\"" +
                  content(static_cast<size_t>(uniform(40, 600))) + "\"},\"uuid\":\"" + uuid() +
                  "\",\"timestamp\":\"" + stamp(s.time) + "\"}\n";
    }

    // The file content is written twice, in the message and in `toolUseResult`, so the line is
    // about twice `bytes`.
    void toolResult(Session& s, size_t bytes) {
        const std::string file = content(bytes);
        const std::string id = token("toolu_01", 22);
        s.text += envelope(s, "user", uuid()) +
                  "\"message\":{\"role\":\"user\",\"content\":[{\"tool_use_id\":\"" + id +
                  "\",\"type\":\"tool_result\",\"content\":\"" + file + "\"}]},\"uuid\":\"" +
                  uuid() + "\",\"timestamp\":\"" + stamp(s.time) +
                  "\",\"toolUseResult\":{\"type\":\"text\",\"file\":{\"filePath\":\"/home/me/src/"
                  "project/main.cpp\",\"content\":\"" +
                  file + "\",\"numLines\":" + std::to_string(bytes / 60) + "}}}\n";
    }

    void snapshot(Session& s) {
        s.text += "{\"type\":\"file-history-snapshot\",\"messageId\":\"" + uuid() +
                  "\",\"snapshot\":{\"messageId\":\"" + uuid() +
                  "\",\"trackedFileBackups\":{\"src/main.cpp\":{\"backupFileName\":\"" +
                  token("", 16) + "@v2\",\"version\":2,\"backupTime\":\"" + stamp(s.time) +
                  "\"}},\"timestamp\":\"" + stamp(s.time) + "\"},\"isSnapshotUpdate\":false}\n";
    }

    // One reply, logged as it streams: one line per content block, all with the reply's id,
    // request, time, input and cache counts; the output count of the early lines is partial, the
    // last line holds the final one. Returns whether it asked for a tool.
    bool reply(Session& s, bool finished = true, size_t hugeInput = 0) {
        // Synthetic replies have no token counts set here and never reach `counted`.
        const bool synthetic = chance(0.02);
        const std::string model = synthetic ? "<synthetic>" : kModels[random_() % 4];
        const std::string id = synthetic ? uuid() : token("msg_01", 22);
        const std::string request = token("req_011", 22);
        // No reply is stamped at or after `options.now`, even when a long session runs past it.
        s.time = std::min(s.time, options_.now - 1);
        const std::string when = stamp(s.time);
        // The date a scanner will read back from the text.
        auto date = platform::IsoDate::parseWithFraction(when);
        // Covers the stamps written without a fraction. The dereference below relies on one of the
        // two parsers succeeding.
        if (!date) date = platform::IsoDate::parsePlain(when);
        usage::Rec rec{*date, usage::Model(model)};
        if (!synthetic) {
            rec.input = static_cast<int64_t>(uniform(1, 40));
            rec.cacheWrite = chance(0.3) ? static_cast<int64_t>(uniform(100, 30000)) : 0;
            rec.cacheRead = static_cast<int64_t>(uniform(5000, 180000));
            rec.output = static_cast<int64_t>(uniform(5, 4000));
        }

        std::vector<std::string> blocks;
        bool tool = false;
        // In compact mode each reply is a single short line, and `turns` skips tool results, so
        // compact sessions stay small despite their 200 turns.
        if (synthetic || options_.compact) {
            blocks.push_back("{\"type\":\"text\",\"text\":\"" +
                             std::string(synthetic ? "No response requested." : "Done.") + "\"}");
        } else {
            if (chance(0.4))
                blocks.push_back("{\"type\":\"thinking\",\"thinking\":\"" +
                                 content(static_cast<size_t>(uniform(200, 2500))) +
                                 "\",\"signature\":\"" + token("", 300) + "\"}");
            if (chance(0.7))
                blocks.push_back("{\"type\":\"text\",\"text\":\"" +
                                 content(static_cast<size_t>(uniform(50, 1500))) + "\"}");
            // A huge input always forces a tool block, so the next tool result in `turns` follows
            // it.
            if (hugeInput != 0 || chance(0.6)) {
                tool = true;
                const size_t write = hugeInput != 0 ? hugeInput
                                     : chance(0.15) ? toolBytes() / 2
                                                    : static_cast<size_t>(uniform(30, 300));
                blocks.push_back("{\"type\":\"tool_use\",\"id\":\"" + token("toolu_01", 22) +
                                 "\",\"name\":\"Write\",\"input\":{\"file_path\":\"/home/me/src/"
                                 "project/out.txt\",\"content\":\"" +
                                 content(write) + "\"}}");
            }
            if (blocks.empty()) blocks.push_back("{\"type\":\"text\",\"text\":\"OK\"}");
        }
        // The output count of each line: a few tokens at first, growing, the final one last.
        std::vector<int64_t> outputs(blocks.size(), rec.output);
        int64_t partial = std::min(rec.output, static_cast<int64_t>(uniform(1, 31)));
        for (size_t i = 0; i + 1 < blocks.size(); ++i) {
            outputs[i] = partial;
            partial = std::min(rec.output, partial + static_cast<int64_t>(uniform(0, 12)));
        }
        for (size_t i = 0; i < blocks.size(); ++i) {
            // A reply still being written has its last line without the newline yet.
            const bool complete = finished || i + 1 < blocks.size();
            usage::Rec line = rec;
            line.output = outputs[i];
            const std::string usage =
                "{\"input_tokens\":" + std::to_string(line.input) +
                ",\"cache_creation_input_tokens\":" + std::to_string(line.cacheWrite) +
                ",\"cache_read_input_tokens\":" + std::to_string(line.cacheRead) +
                ",\"cache_creation\":{\"ephemeral_5m_input_tokens\":" +
                std::to_string(line.cacheWrite) +
                ",\"ephemeral_1h_input_tokens\":0},\"output_tokens\":" +
                std::to_string(line.output) + ",\"service_tier\":\"standard\"}";
            s.text += envelope(s, "assistant", uuid()) + "\"message\":{\"id\":\"" + id +
                      "\",\"type\":\"message\",\"role\":\"assistant\",\"model\":\"" + model +
                      "\",\"content\":[" + blocks[i] +
                      "],\"stop_reason\":null,\"stop_sequence\":null,\"usage\":" + usage +
                      "},\"requestId\":\"" + request + "\",\"uuid\":\"" + uuid() +
                      "\",\"timestamp\":\"" + when + "\"}";
            // An unfinished reply stops at its last line before the newline. Its earlier lines
            // were already counted, with their partial outputs.
            if (!complete) break;
            s.text += "\n";
            // Lines of one reply share the id and request, so this key is what merges them.
            if (!synthetic) counted(id + "|" + request, line);
        }
        return tool;
    }

    // A complete reply line a scanner must count: a new reply, or larger counts of one met before.
    void counted(const std::string& key, const usage::Rec& line) {
        // The index stored is the one the reply gets if it is new.
        const auto [known, fresh] = keys_.try_emplace(key, written_.replies.size());
        if (fresh) {
            written_.replies.push_back(line);
            return;
        }
        usage::Rec& rec = written_.replies[known->second];
        // Each count keeps its maximum across lines, so the final line's output wins. The time and
        // model come from the first line, and every line carries the same ones.
        rec.input = std::max(rec.input, line.input);
        rec.output = std::max(rec.output, line.output);
        rec.cacheWrite = std::max(rec.cacheWrite, line.cacheWrite);
        rec.cacheRead = std::max(rec.cacheRead, line.cacheRead);
    }

    void turns(Session& s, int count, int& huge) {
        for (int t = 0; t < count; ++t) {
            prompt(s);
            if (chance(0.3)) snapshot(s);
            // `uniform(1, 5)` truncates to 1 through 4 replies per turn.
            for (int r = static_cast<int>(uniform(1, 5)); r > 0; --r) {
                s.time += uniform(2, 90);
                size_t hugeInput = 0;
                // An odd countdown gives a huge reply input, and an even one gives a huge tool
                // result. With `hugeLines` = 4 this yields: a huge result after the first tool
                // reply (3 left), a huge reply (2) with its huge result (1), then one more huge
                // reply (0).
                if (huge > 0 && huge % 2 == 1) {  // a counted reply of more than 8 MiB
                    hugeInput = kHuge;
                    --huge;
                }
                if (reply(s, true, hugeInput) && !options_.compact) {
                    s.time += uniform(0.5, 20);
                    size_t bytes = toolBytes();
                    if (huge > 0) {                // a tool result of more than 8 MiB
                        bytes = kHuge / 2 + 1000;  // the content is logged twice
                        --huge;
                    }
                    toolResult(s, bytes);
                }
            }
            s.time += uniform(10, 600);
        }
    }

    // Creates the parent folders as needed. The counts grow by the text written, whatever its
    // kind.
    void write(const fs::path& file, const std::string& text) {
        fs::create_directories(file.parent_path());
        if (FILE* f = std::fopen(file.c_str(), "wb")) {
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
        }
        written_.files += 1;
        written_.bytes += text.size();
    }

    void session(const fs::path& project, int& huge) {
        // Sessions start between one hour and 30 days before `options.now`.
        Session s{uuid(), {}, options_.now - uniform(3600, 30 * 86400.0)};
        // A reference into `last_`; it is replaced at the end of this session.
        auto& previous = last_[project.string()];
        if (!previous.empty() && chance(0.2)) {
            // A resumed session starts with a copy of the earlier one's complete lines.
            const size_t cut = previous.rfind('\n', random_() % previous.size());
            if (cut != std::string::npos) s.text = previous.substr(0, cut + 1);
        } else if (chance(0.3)) {
            s.text +=
                "{\"type\":\"summary\",\"summary\":\"Fix the parser and add tests\","
                "\"leafUuid\":\"" +
                uuid() + "\"}\n";
        }
        snapshot(s);
        turns(s, options_.compact ? 200 : static_cast<int>(uniform(3, 40)), huge);
        const bool unfinished = chance(0.05);
        if (unfinished) reply(s, false);  // still being written: its last line is not counted yet
        write(project / (s.id + ".jsonl"), s.text);

        if (!options_.compact && chance(0.25)) {
            // A subagent log keeps the parent's session id and is marked as a sidechain. It starts
            // before the parent's end and also draws on the huge countdown.
            Session agent{s.id, {}, s.time - uniform(60, 3000), true};
            turns(agent, static_cast<int>(uniform(2, 10)), huge);
            write(project / s.id / "subagents" / ("agent-" + token("", 8) + ".jsonl"), agent.text);
        }
        // For an unfinished session only the complete lines are kept, so a later resume never
        // copies the partial line.
        previous = unfinished ? s.text.substr(0, s.text.rfind('\n') + 1) : std::move(s.text);
    }

    fs::path root_;
    LogTreeGenerator::Options options_;
    std::mt19937_64 random_;
    std::vector<std::string> pool_;
    std::unordered_map<std::string, size_t> keys_;       // the index of each reply in `replies`
    std::unordered_map<std::string, std::string> last_;  // the last session's text per project
    // Returned by value from `run`.
    LogTreeGenerator::Written written_;
};

}  // namespace

// Each call builds a fresh `Tree`, so every call starts again from the seed with empty state.
LogTreeGenerator::Written LogTreeGenerator::generate(const std::filesystem::path& root,
                                                     const Options& options) {
    return Tree(root, options).run();
}

}  // namespace brimwell::bench
