#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// JSON for files that belong to someone else, such as Claude Code's settings: rewriting a file
// read here changes no value in it. Integers that fit in 64 bits are ordinary integers. Every
// other number (fractions, exponents, integers beyond 64 bits) would lose digits as a double, so
// it is kept as the text it was written with, in a binary value tagged `rawNumber` that only
// `dump` knows how to write back.
namespace brimwell::statusline::ExactJson {

inline constexpr std::uint64_t rawNumber = 0x4e;

// Parses `bytes` strictly: one JSON value in UTF-8 and nothing after it but white space. Throws
// std::runtime_error naming `name` (the file) and the line and column of the fault, or saying
// that arrays and objects nest more than platform::JsonDepth::maxLevels deep (refused as soon
// as the parser gets there).
nlohmann::json parse(std::string_view bytes, const std::string& name);

// The text of `value`, keys sorted, "/" not escaped, other characters beyond ASCII as UTF-8:
// pretty-printed with two spaces per level, or on one line without spaces.
std::string dump(const nlohmann::json& value, bool pretty);

}  // namespace brimwell::statusline::ExactJson
