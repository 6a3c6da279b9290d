#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace brimwell::usage {

// Reads one session-log line as an assistant reply with a token usage. The line must be exactly
// one valid JSON object; anything else (truncated JSON, a valid object followed by more bytes,
// invalid UTF-8, a top-level array) is rejected. The parser's buffers are reused from line to
// line, so parsing allocates only when a line is longer than every line before it.
class LineParser {
public:
    // What a reply line holds. The texts point into the parser and stay valid until the next
    // call of `parse`.
    struct Reply {
        double date = 0;
        std::string_view model;
        std::string_view messageId;  // empty when absent or not text
        std::string_view requestId;  // empty when absent or not text
        int64_t input = 0, output = 0, cacheWrite = 0, cacheRead = 0;
    };

    // The key bytes that every reply line contains; lines without them are never parsed.
    static constexpr std::string_view usageTag = "\"usage\"";

    LineParser();
    ~LineParser();
    LineParser(const LineParser&) = delete;
    LineParser& operator=(const LineParser&) = delete;

    // The reply in `line`, when the line is one JSON object of type "assistant" with a message
    // holding a usage object and a model other than "<synthetic>", and a readable timestamp,
    // and none of the four counts is a number below zero (such a line is not a valid reply).
    // `line` must be followed by `padding` readable bytes (their values do not matter).
    bool parse(std::string_view line, Reply& reply);

    static constexpr size_t padding = 64;

    // Lines longer than this leave their parsing memory behind only until the next call of
    // `release`, which the scanner makes after each scan.
    void release();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace brimwell::usage
