/*
 * Counts the terminal columns UTF-8 text takes by stepping through its code points with ICU and
 * looking up each one's East Asian width.
 */
#include "platform/TextWidth.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace brimwell::platform::TextWidth {

size_t columns(std::string_view utf8) {
    size_t n = 0;
    const auto* text = reinterpret_cast<const uint8_t*>(utf8.data());
    const auto length = static_cast<int32_t>(utf8.size());
    for (int32_t at = 0; at < length;) {
        UChar32 c;
        U8_NEXT(text, at, length, c);
        const auto width = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
        // A malformed byte sequence makes c negative and counts as one column.
        n += c >= 0 && (width == U_EA_WIDE || width == U_EA_FULLWIDTH) ? 2 : 1;
    }
    return n;
}

}  // namespace brimwell::platform::TextWidth
