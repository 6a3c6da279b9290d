#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace brimwell::test {

// One assistant reply as Claude Code logs it, on one line with its newline.
struct ReplyLine {
    std::string id = "msg_1";
    std::string requestId = "req_1";
    std::string model = "claude-sonnet-4-5-20250929";
    std::string timestamp = "2025-06-01T12:00:00.000Z";
    int64_t input = 10, output = 20, cacheWrite = 30, cacheRead = 40;

    nlohmann::json json() const {
        return {{"type", "assistant"},
                {"timestamp", timestamp},
                {"requestId", requestId},
                {"sessionId", "s1"},
                {"message",
                 {{"id", id},
                  {"model", model},
                  {"role", "assistant"},
                  {"usage",
                   {{"input_tokens", input},
                    {"output_tokens", output},
                    {"cache_creation_input_tokens", cacheWrite},
                    {"cache_read_input_tokens", cacheRead}}}}}};
    }
    std::string line() const { return json().dump() + "\n"; }
};

// One reply as Claude Code logs it while it streams: a line per content block (thinking, text,
// tool use), each with its own uuid and a time a little later than the one before, all with the
// reply's message id, request id, model, input and cache counts, and an output count that grows
// line by line to the final one. `reply.timestamp` must end in ".000Z".
struct StreamedReply {
    ReplyLine reply;
    std::vector<int64_t> outputs = {3, 9, 159};

    // The lines, each with its newline, in the order they are logged.
    std::vector<std::string> lines() const {
        static const char* const blocks[] = {
            R"({"type":"thinking","thinking":"The caller wants the \"usage\" totals.","signature":"EqQBCkYIBxgC"})",
            R"({"type":"text","text":"I'll read the file first."})",
            R"({"type":"tool_use","id":"toolu_01","name":"Read","input":{"file_path":"/home/me/a.cpp"}})"};
        std::vector<std::string> out;
        const std::string stem = reply.timestamp.substr(0, reply.timestamp.size() - 5);
        for (size_t i = 0; i < outputs.size(); ++i) {
            nlohmann::json j = reply.json();
            j["parentUuid"] = "0b7d-" + std::to_string(i);
            j["uuid"] = "0b7d-" + std::to_string(i + 1);
            char millis[8];
            std::snprintf(millis, sizeof millis, ".%03dZ", static_cast<int>(100 + 250 * i) % 1000);
            j["timestamp"] = stem + millis;
            j["message"]["content"] = nlohmann::json::array({nlohmann::json::parse(blocks[i % 3])});
            j["message"]["usage"]["output_tokens"] = outputs[i];
            out.push_back(j.dump() + "\n");
        }
        return out;
    }
    std::string text() const {
        std::string all;
        for (const std::string& line : lines()) all += line;
        return all;
    }
};

}  // namespace brimwell::test
