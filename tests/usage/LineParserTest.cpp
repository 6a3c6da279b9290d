/*
 * Tests LineParser, which turns one log line into a Reply with a date, a model, two ids and four
 * token counts, or rejects the line. Lines come from ReplyLine's JSON with one field changed at a
 * time. withUsage swaps the usage object's text so a test can write numbers JSON libraries would
 * not produce. The cases cover extra or broken JSON, fields of the wrong kind, fractional, huge
 * and negative counts, and timestamps with or without a zone.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "LogLines.h"
#include "usage/LineParser.h"

using namespace brimwell::usage;
using brimwell::test::ReplyLine;
using nlohmann::json;

namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// Parses `line` from a buffer with the padding the parser needs after it.
bool parse(LineParser& parser, const std::string& line, LineParser::Reply& reply) {
    std::string padded = line + std::string(LineParser::padding, 'x');
    // The view covers only the line. The padding follows it in memory but lies outside the parsed
    // text.
    return parser.parse(std::string_view(padded.data(), line.size()), reply);
}

// Finds the default usage object's dumped text inside the dumped line and replaces it, allowing
// raw forms such as 01 or 1e999999.
std::string withUsage(const std::string& usage) {
    json j = ReplyLine{}.json();
    std::string text = j.dump();
    const std::string old = j["message"]["usage"].dump();
    return text.replace(text.find(old), old.size(), usage);
}

}  // namespace

TEST(LineParser, ReadsAReply) {
    LineParser parser;
    LineParser::Reply r;
    ReplyLine line;
    line.timestamp = "2025-06-01T12:00:00.250Z";
    ASSERT_TRUE(parse(parser, line.json().dump(), r));
    // Seconds since the epoch, with the .250 fraction kept.
    EXPECT_DOUBLE_EQ(r.date, 1748779200.25);
    EXPECT_EQ(r.model, "claude-sonnet-4-5-20250929");
    EXPECT_EQ(r.messageId, "msg_1");
    EXPECT_EQ(r.requestId, "req_1");
    EXPECT_EQ(r.input, 10);
    EXPECT_EQ(r.output, 20);
    EXPECT_EQ(r.cacheWrite, 30);
    EXPECT_EQ(r.cacheRead, 40);
}

TEST(LineParser, RejectsLinesThatAreNotExactlyOneReplyObject) {
    const std::string good = ReplyLine{}.json().dump();
    json synthetic = ReplyLine{}.json();
    synthetic["message"]["model"] = "<synthetic>";
    json user = ReplyLine{}.json();
    user["type"] = "user";
    json noUsage = ReplyLine{}.json();
    noUsage["message"].erase("usage");
    json usageArray = ReplyLine{}.json();
    usageArray["message"]["usage"] = json::array();
    json modelNumber = ReplyLine{}.json();
    modelNumber["message"]["model"] = 7;
    json noZone = ReplyLine{}.json();
    noZone["timestamp"] = "2025-06-01T12:00:00.000";
    json stampNumber = ReplyLine{}.json();
    stampNumber["timestamp"] = 1748779200;
    json messageText = ReplyLine{}.json();
    messageText["message"] = "hello";

    const struct {
        const char* what;
        std::string line;
    } cases[] = {
        {"valid object followed by junk", good + "x"},
        {"two objects", good + good},
        {"truncated", good.substr(0, good.size() - 1)},
        {"array", "[" + good + "]"},
        {"invalid UTF-8", good.substr(0, good.size() - 1) + ",\"k\":\"\xff\xfe\"}"},
        {"binary garbage", std::string("\x00\x01\"usage\"\x02\x7f\x80", 12) + good},
        {"synthetic model", synthetic.dump()},
        {"not an assistant", user.dump()},
        {"no usage", noUsage.dump()},
        {"usage not an object", usageArray.dump()},
        {"model not text", modelNumber.dump()},
        {"timestamp without zone", noZone.dump()},
        {"timestamp as number", stampNumber.dump()},
        {"message not an object", messageText.dump()},
        {"bad number with a huge count", withUsage("{\"input_tokens\":1e999999}")},
        {"malformed number", withUsage("{\"input_tokens\":01}")},
    };
    LineParser parser;
    for (const auto& c : cases) {
        LineParser::Reply r;
        // Every case must be rejected outright, not accepted with zero counts.
        EXPECT_FALSE(parse(parser, c.line, r)) << c.what;
    }
    LineParser::Reply r;
    EXPECT_TRUE(parse(parser, good + " \r", r)) << "trailing white space is part of JSON";
}

TEST(LineParser, ReadsCountsOfEveryKind) {
    // Fractions truncate toward zero (2.9 gives 2) and -0.0 gives 0. Text, booleans, null, objects
    // and arrays count as 0. Any value above the int64 maximum, integer or float, saturates to
    // kMax, and 4.5e3 reads as 4500.
    const struct {
        std::string usage;
        int64_t input, output, cacheWrite, cacheRead;
    } cases[] = {
        {"{}", 0, 0, 0, 0},
        {R"({"input_tokens":5,"output_tokens":2.9,"cache_creation_input_tokens":-0.0})", 5, 2, 0,
         0},
        {R"({"input_tokens":"12","output_tokens":true,"cache_read_input_tokens":null})", 0, 0, 0,
         0},
        {R"({"input_tokens":{"n":1},"output_tokens":[3]})", 0, 0, 0, 0},
        {R"({"input_tokens":9223372036854775807,"output_tokens":9223372036854775808})", kMax, kMax,
         0, 0},
        {R"({"input_tokens":18446744073709551615,"output_tokens":0})", kMax, 0, 0, 0},
        // Beyond 64 bits: simdjson gives up on these, the fallback parser reads them.
        {R"({"input_tokens":123456789012345678901234567890,"output_tokens":7})", kMax, 7, 0, 0},
        {R"({"input_tokens":1e300,"cache_read_input_tokens":4.5e3})", kMax, 0, 0, 4500},
    };
    LineParser parser;
    for (const auto& c : cases) {
        LineParser::Reply r;
        ASSERT_TRUE(parse(parser, withUsage(c.usage), r)) << c.usage;
        EXPECT_EQ(r.input, c.input) << c.usage;
        EXPECT_EQ(r.output, c.output) << c.usage;
        EXPECT_EQ(r.cacheWrite, c.cacheWrite) << c.usage;
        EXPECT_EQ(r.cacheRead, c.cacheRead) << c.usage;
        EXPECT_EQ(r.model, "claude-sonnet-4-5-20250929") << c.usage;
    }
}

TEST(LineParser, ANegativeCountMakesTheLineInvalid) {
    // No reply spends negative tokens: such a line is skipped like any other invalid line, so
    // totals and costs can never go below zero.
    const char* usages[] = {
        R"({"input_tokens":-5,"output_tokens":2})",
        R"({"input_tokens":5,"output_tokens":-0.5})",
        R"({"cache_creation_input_tokens":-2.9})",
        R"({"cache_read_input_tokens":-9223372036854775808})",
        R"({"input_tokens":-123456789012345678901234567890,"output_tokens":7})",  // fallback
        R"({"output_tokens":-1e300})",
    };
    LineParser parser;
    for (const char* usage : usages) {
        LineParser::Reply r;
        // Each line carries a count below zero in a different form (integer, fraction, int64
        // minimum, beyond 64 bits, or exponent), and each form must be refused.
        EXPECT_FALSE(parse(parser, withUsage(usage), r)) << usage;
    }
}

TEST(LineParser, KeysMayBeAbsentOrOfAnotherKind) {
    LineParser parser;
    LineParser::Reply r;
    json j = ReplyLine{}.json();
    j["message"].erase("id");
    j["requestId"] = 42;
    ASSERT_TRUE(parse(parser, j.dump(), r));
    // A missing message id and a numeric requestId both come back empty, and the line is still
    // accepted.
    EXPECT_EQ(r.messageId, "");
    EXPECT_EQ(r.requestId, "");

    j = ReplyLine{}.json();
    j["timestamp"] = "2025-06-01T12:00:00+02:00";  // no fraction: the second parser takes it
    j["message"]["id"] = "a\"b|c";
    ASSERT_TRUE(parse(parser, j.dump(), r));
    // Noon at +02:00 is 10:00 UTC, 7200 seconds before the noon-Z value read above: 1748779200 -
    // 7200.
    EXPECT_DOUBLE_EQ(r.date, 1748772000);
    EXPECT_EQ(r.messageId, "a\"b|c");  // unescaped
}
