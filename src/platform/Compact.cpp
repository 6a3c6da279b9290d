/*
 * Picks the unit by comparing the exact count with 10^9, 10^6 and 10^3, then lets snprintf round,
 * so 999,999,999 prints "1000.0M".
 */
#include "platform/Compact.h"

#include <cstdio>

namespace brimwell::platform {

std::string compact(int64_t n) {
    char buffer[48];
    const double value = static_cast<double>(n);
    if (n >= 1'000'000'000) {
        std::snprintf(buffer, sizeof buffer, "%.1fB", value / 1e9);
    } else if (n >= 1'000'000) {
        std::snprintf(buffer, sizeof buffer, "%.1fM", value / 1e6);
    } else if (n >= 1'000) {
        std::snprintf(buffer, sizeof buffer, "%.0fK", value / 1000);
    } else {
        // Negative counts land here and print whole: -5000 stays "-5000".
        std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(n));
    }
    return buffer;
}

}  // namespace brimwell::platform
