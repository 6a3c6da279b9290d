#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/Locale.h"
#include "service/UsageSnapshot.h"

// The lines `brimwell --watch` prints for status bars, one per state of the usage.
namespace brimwell::app::WatchLine {

enum class Format {
    text,    // "5h 42% · week 17% · today 1.2M"
    json,    // one object: the text, the highest share, and the numbers as --report --json has them
    waybar,  // a custom module's {"text", "tooltip", "class", "percentage"}
    i3bar,   // i3bar's protocol: a header, then one array of blocks per line
};

std::optional<Format> format(std::string_view name);

// What comes before the first line ("" but for i3bar).
std::string header(Format format);

// The line for `usage` at `now`, ending in a newline. `fromLogs`: no Brimwell runs, the numbers
// were counted from the logs here (a waybar tooltip says so, the JSON's "source" is "logs").
// What people read is in their language; what scripts parse (the JSON format, JSON keys and
// the waybar and i3bar classes and colours) stays English.
std::string line(Format format, const service::UsageSnapshot& usage, bool fromLogs, double now,
                 const platform::Locale& locale);

}  // namespace brimwell::app::WatchLine
