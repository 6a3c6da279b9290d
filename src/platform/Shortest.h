#pragma once

#include <charconv>
#include <string>

namespace brimwell::platform {

// The shortest decimal text that reads back as the same double ("42", "0.5", "-1", "1e+300").
inline std::string shortest(double value) {
    char buffer[32];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

}  // namespace brimwell::platform
