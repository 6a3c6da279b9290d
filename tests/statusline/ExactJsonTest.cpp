/*
 * Checks that ExactJson parses text into values that dump back with every number's digits and
 * every string's characters intact, keys sorted and the later of two equal keys kept, in compact
 * or two-space pretty form. Parsing must refuse anything that is not exactly one JSON value and
 * report the name it was given, with the line and column where it stopped.
 */
#include <gtest/gtest.h>

#include "statusline/ExactJson.h"

using namespace brimwell::statusline;

namespace {

// Pairs an input with its exact compact dump; the two differ only in key order, whitespace,
// repeated keys, leading bytes and escapes that dumping writes as plain characters.
struct RoundTrip {
    const char* input;
    const char* compact;  // what a rewrite writes
};

// Every number keeps its digits, every text its characters; keys come out sorted.
const RoundTrip kRoundTrips[] = {
    {R"({"above2^53":9007199254740993,"int64min":-9223372036854775808,"uint64max":18446744073709551615})",
     R"({"above2^53":9007199254740993,"int64min":-9223372036854775808,"uint64max":18446744073709551615})"},
    {R"({"beyond64bits":123456789012345678901234567890,"negative":-98765432109876543210987})",
     R"({"beyond64bits":123456789012345678901234567890,"negative":-98765432109876543210987})"},
    {R"({"pi":3.14159265358979323846264338327950288,"trailing":1.50,"exp":1e2,"EXP":-2.5E-3})",
     R"({"EXP":-2.5E-3,"exp":1e2,"pi":3.14159265358979323846264338327950288,"trailing":1.50})"},
    {R"({"path":"/usr/bin/env","escaped":"\/tmp\/x","unicode":"naïve ☕ 😀","u":"\u00e9\ud83d\ude00"})",
     R"({"escaped":"/tmp/x","path":"/usr/bin/env","u":"é😀","unicode":"naïve ☕ 😀"})"},
    {R"({"controls":"\"\\\n\t\r\b\f\u0001\u001f"})",
     R"({"controls":"\"\\\n\t\r\b\f\u0001\u001f"})"},
    {"{\"del\":\"\x7f\",\"separators\":\"\\u2028\\u2029\"}",
     "{\"del\":\"\x7f\",\"separators\":\"\xE2\x80\xA8\xE2\x80\xA9\"}"},
    {"{ \"z\" : [ ] , \"y\" : { } ,\n \"x\" : [[1,[2,{}]],{\"n\":null,\"t\":true,\"f\":false}] }",
     R"({"x":[[1,[2,{}]],{"f":false,"n":null,"t":true}],"y":{},"z":[]})"},
    {R"({"twice":1,"twice":2})", R"({"twice":2})"},
    {"\xEF\xBB\xBF{\"bom\":1}", R"({"bom":1})"},
};

}  // namespace

TEST(ExactJson, RewritingKeepsEveryValue) {
    for (const auto& c : kRoundTrips) {
        SCOPED_TRACE(c.input);
        // The second argument is only the name shown in error messages, as the error test shows
        // with a file path.
        auto value = ExactJson::parse(c.input, "test");
        EXPECT_EQ(ExactJson::dump(value, false), c.compact);
        // A second pass changes nothing, and the value read back is the same value.
        EXPECT_EQ(ExactJson::dump(ExactJson::parse(c.compact, "test"), false), c.compact);
        // Comparing the parsed values as well as the text shows that the rewrite keeps the value
        // itself, not just a stable spelling.
        EXPECT_EQ(ExactJson::parse(c.compact, "test"), value);
    }
}

TEST(ExactJson, PrettyPrintsWithTwoSpacesAndSortedKeys) {
    // The 2.50 shows pretty output keeps trailing zeros too; empty containers stay on one line as
    // {} and [] rather than opening an indented block.
    auto value = ExactJson::parse(R"({"b":[1,{"x":2.50}],"a":{},"c":[],"d":"a/b"})", "test");
    EXPECT_EQ(ExactJson::dump(value, true),
              "{\n"
              "  \"a\": {},\n"
              "  \"b\": [\n"
              "    1,\n"
              "    {\n"
              "      \"x\": 2.50\n"
              "    }\n"
              "  ],\n"
              "  \"c\": [],\n"
              "  \"d\": \"a/b\"\n"
              "}");
}

TEST(ExactJson, RejectsWhatIsNotExactlyOneJsonValue) {
    // Each text must throw std::runtime_error: trailing content, a comment, single quotes, a
    // leading zero, a trailing comma, bad UTF-8, half a surrogate pair, an exponent beyond double
    // range and a raw control character are each refused.
    const std::string bad[] = {
        "",
        "{",
        "{\"a\":1} x",
        "{\"a\":1}{}",
        "{'a':1}",
        "{\"a\":01}",
        "{\"a\":1,}",
        "{\"a\":\"\xff\"}",         // not UTF-8
        "{\"a\":\"\\ud800\"}",      // half a surrogate pair
        "{\"a\":1e400}",            // beyond any double
        "{\"a\":\"line\nbreak\"}",  // raw control character in a text
        "{\"a\":1} // comment",
    };
    for (const auto& text : bad) {
        SCOPED_TRACE(text);
        EXPECT_THROW(ExactJson::parse(text, "test"), std::runtime_error);
    }
}

// The position is where the parser stopped: here the line break that cut "tru" short.
TEST(ExactJson, ErrorNamesTheFileLineAndColumn) {
    try {
        ExactJson::parse("{\n  \"a\": 1,\n  \"b\": tru\n}", "/home/u/.claude/settings.json");
        FAIL() << "expected an error";
    } catch (const std::runtime_error& error) {
        // The message joins "Couldn't read", the given name and the position, so callers should
        // pass the real path as the name.
        EXPECT_STREQ(error.what(),
                     "Couldn't read /home/u/.claude/settings.json: not valid JSON (line 3, "
                     "column 11)");
    }
}
