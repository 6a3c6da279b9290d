/*
 * Counts brackets opened outside string literals in one pass. It tracks quotes and backslash
 * escapes, so brackets inside strings don't count and an escaped quote doesn't end a string.
 */
#include "platform/JsonDepth.h"

namespace brimwell::platform::JsonDepth {

bool deeperThan(std::string_view json, std::size_t levels) {
    std::size_t depth = 0;
    bool inString = false, escaped = false;
    for (char c : json) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > levels) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

}  // namespace brimwell::platform::JsonDepth
