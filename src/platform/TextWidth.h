#pragma once

#include <cstddef>
#include <string_view>

// How wide UTF-8 text shows in a terminal, for the command line's aligned columns.
namespace brimwell::platform::TextWidth {

// The columns `utf8` takes: two for each wide or full-width character (Japanese, Chinese,
// Korean), one for any other.
size_t columns(std::string_view utf8);

}  // namespace brimwell::platform::TextWidth
