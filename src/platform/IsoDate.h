#pragma once

#include <optional>
#include <string_view>

// Internet date-times (RFC 3339 profile of ISO 8601): 2025-06-01T12:34:56Z,
// 2025-06-01T12:34:56.789+02:00. A time zone designator is required. Results are seconds since
// 1970-01-01 00:00 UTC. No allocation, no locale: the log scanner calls these on every reply.
namespace brimwell::platform::IsoDate {

// Requires a fraction of a second (at least one digit after a dot).
std::optional<double> parseWithFraction(std::string_view text);
// Requires that there is no fraction of a second.
std::optional<double> parsePlain(std::string_view text);

}  // namespace brimwell::platform::IsoDate
