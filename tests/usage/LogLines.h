#pragma once

#include <cstdint>
#include <string>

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

}  // namespace brimwell::test
