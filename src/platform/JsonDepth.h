#pragma once

#include <cstddef>
#include <string_view>

// A bound on how deeply JSON read from small files may nest. Claude Code's settings, the limits
// file and Brimwell's own settings are a few levels deep; a file nested far deeper is not one
// of them, and reading it would only cost time and memory (rewriting 10,000 nested arrays
// pretty-printed takes 200 MB) or the stack.
namespace brimwell::platform::JsonDepth {

// Arrays and objects inside each other, the outermost counting as level 1.
inline constexpr std::size_t maxLevels = 512;

// Whether `json` opens more than `levels` arrays or objects inside each other. Looks only at the
// brackets outside strings, in one pass, and stops at the first one too deep; it does not check
// that the text is valid JSON.
bool deeperThan(std::string_view json, std::size_t levels = maxLevels);

}  // namespace brimwell::platform::JsonDepth
