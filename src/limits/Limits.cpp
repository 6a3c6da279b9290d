/*
 * Reads the limits file that the status-line script writes into optional 5-hour, weekly and budget
 * windows, and formats their reset times, titles and amounts for display. Each JSON field is read
 * leniently: a missing, mistyped or non-finite value counts as absent instead of failing the
 * parse, and a file that is too deep, malformed or carries none of the three limits gives nothing.
 * A second file, the last run, says whether the script recently reported no limits.
 */
#include "limits/Limits.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include <simdjson.h>
#include <nlohmann/json.hpp>

#include "platform/AtomicFile.h"
#include "platform/Compact.h"
#include "platform/IsoDate.h"
#include "platform/JsonDepth.h"
#include "platform/Paths.h"

namespace brimwell::limits {
namespace {

using nlohmann::json;

// A JSON number that is finite as a double. Numbers too large for a double count as absent.
std::optional<double> number(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_number()) return std::nullopt;
    double value = it->get<double>();
    // The check on finiteness drops any value that nlohmann's double conversion makes infinite.
    return std::isfinite(value) ? std::optional(value) : std::nullopt;
}

std::optional<std::string> text(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// Seconds since 1970, milliseconds when the number is too large to be seconds, or an internet
// date-time text without a fraction of a second.
std::optional<double> timeValue(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) return std::nullopt;
    // Values above 1e12 are taken as milliseconds, so 1.7e12 becomes 1.7e9 seconds; any other
    // number is used as seconds unchanged.
    if (auto seconds = number(object, key)) return *seconds > 1e12 ? *seconds / 1000 : *seconds;
    if (it->is_string()) return platform::IsoDate::parsePlain(it->get_ref<const std::string&>());
    return std::nullopt;
}

std::optional<Limits::Window> readWindow(const json& object) {
    if (!object.is_object()) return std::nullopt;
    auto percent = number(object, "used_percentage");
    // A window needs its used percentage, while its reset time stays optional.
    if (!percent) return std::nullopt;
    return Limits::Window{*percent, timeValue(object, "resets_at")};
}

std::optional<Limits::Budget> readBudget(const json& object) {
    if (!object.is_object()) return std::nullopt;
    auto w = readWindow(object);
    if (!w) return std::nullopt;
    Limits::Budget b;
    b.w = *w;
    // A budget's missing amounts read as 0, its period as "", and its unit as "USD"; its window
    // length stays optional.
    b.used = number(object, "used").value_or(0);
    b.limit = number(object, "limit").value_or(0);
    b.period = text(object, "period").value_or("");
    b.length = number(object, "window");
    b.unit = text(object, "unit").value_or("USD");
    return b;
}

// Token amounts arrive as doubles; out-of-range ones stop at the ends of the 64-bit range and a
// NaN counts as nothing, so a malformed file can never make the conversion undefined.
int64_t truncatedTokens(double value) {
    if (std::isnan(value)) return 0;
    // Casting a double at or beyond the int64 range is undefined, so those values are clamped to
    // the ends of the range first.
    if (value >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
    if (value <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

// A decimal number and nothing else: digits with an optional sign, point and exponent.
std::optional<double> decimal(std::string_view piece) {
    double value = 0;
    auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value,
                                        std::chars_format::general);
    // The whole piece must convert: "12.5x" stops before the x and fails, and "1e400" fails with
    // an out-of-range error.
    if (error != std::errc() || end != piece.data() + piece.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The status-line script writes a few hundred bytes to either file. A larger file is not its
// work, and one of more than a mebibyte is not read at all.
constexpr size_t kMostBytes = 1u << 20;

}  // namespace

double Limits::Window::current(double now) const {
    // Once the reset time has passed, the window counts as empty; a window without a reset time
    // keeps its percent for good.
    return resets && *resets < now ? 0 : percent;
}

std::optional<double> Limits::Window::elapsed(double length, double now) const {
    if (!resets) return std::nullopt;
    double remaining = *resets - now;
    // The negated comparisons also catch NaN, so an unusable remaining time or length gives 0.
    if (!(remaining > 0)) return 0.0;
    double e = 1 - remaining / length;
    if (!(e > 0)) return 0.0;
    // The fraction is floored to 96ths: a length of 18000 with 10000 seconds left gives 0.444…, so
    // 42/96 = 0.4375.
    return std::floor(std::min(e, 1.0) * 96) / 96;
}

std::string Limits::Window::resetText(double now, const platform::Locale& locale) const {
    if (!resets) return {};
    if (*resets < now) {
        std::string when = locale.relative(*resets, now);
        return when.empty() ? std::string() : "reset " + when;
    }
    // Minutes are truncated, and up to 1439 (23h 59m) they are spelt out: 4500 seconds gives
    // "resets in 1h 15m".
    double minutes = std::trunc((*resets - now) / 60);
    if (minutes > 1439) {
        // A weekday alone is clear only within the coming week: a monthly budget's reset
        // says which Tuesday.
        std::string when = *resets - now > 6 * 86400 ? locale.weekdayDateHourMinute(*resets)
                                                     : locale.weekdayHourMinute(*resets);
        return when.empty() ? std::string() : "resets " + when;
    }
    auto m = static_cast<int64_t>(minutes);
    return "resets in " + std::to_string(m / 60) + "h " + std::to_string(m % 60) + "m";
}

std::string Limits::Budget::title() const {
    // An own limit whose period is not "5h", "day" or "week" is titled as monthly.
    if (own) {
        if (period == "5h") return "Your 5-hour limit";
        if (period == "day") return "Your daily limit";
        if (period == "week") return "Your weekly limit";
        return "Your monthly limit";
    }
    if (period == "day") return "Today's budget";
    if (period == "week") return "This week's budget";
    if (period == "month") return "This month's budget";
    return "Budget";
}

std::string Limits::Budget::amounts(const platform::Locale& locale) const {
    // A budget measured in percent has no amounts to show; tokens are shown compactly, and
    // anything else as currency, marked as an estimate for the user's own limit.
    if (unit == "%") return {};
    if (unit == "tokens") {
        return platform::compact(truncatedTokens(used)) + " of " +
               platform::compact(truncatedTokens(limit)) + " tokens";
    }
    return (own ? "about " : "") + locale.currency(used, unit) + " of " +
           locale.currency(limit, unit);
}

std::filesystem::path Limits::path() {
    return platform::Paths::quillmarkDir() / "limits.json";
}

std::filesystem::path Limits::lastRunPath() {
    return platform::Paths::quillmarkDir() / "last-run";
}

std::optional<Limits> Limits::load() {
    auto bytes = platform::AtomicFile::read(path(), kMostBytes);
    if (!bytes) return std::nullopt;
    return parse(*bytes);
}

std::optional<Limits> Limits::parse(std::string_view bytes) {
    // The nesting depth is checked before parsing, so an over-deep text is never handed to the
    // parser.
    if (platform::JsonDepth::deeperThan(bytes)) return std::nullopt;
    json root = json::parse(bytes, nullptr, /*allow_exceptions=*/false);
    if (!root.is_object()) return std::nullopt;
    Limits limits;
    if (auto rates = root.find("rate_limits"); rates != root.end() && rates->is_object()) {
        if (auto it = rates->find("five_hour"); it != rates->end())
            limits.fiveHour = readWindow(*it);
        if (auto it = rates->find("seven_day"); it != rates->end()) limits.week = readWindow(*it);
    }
    if (auto it = root.find("budget"); it != root.end()) limits.budget = readBudget(*it);
    // A file with no capture time counts as captured in the distant past.
    limits.captured = number(root, "captured").value_or(distantPast);
    if (!limits.fiveHour && !limits.week && !limits.budget) return std::nullopt;
    return limits;
}

bool Limits::reportsNothing(double now) {
    auto bytes = platform::AtomicFile::read(lastRunPath(), kMostBytes);
    // The text must be valid UTF-8 before it is examined.
    return bytes && simdjson::validate_utf8(bytes->data(), bytes->size()) &&
           lastRunReportsNothing(*bytes, now);
}

std::string percentText(double percent) {
    const double rounded = std::round(percent);
    // NaN, infinities and values outside the int64 range show as a dash instead of a number.
    if (!(rounded > -9.2233720368547758e18 && rounded < 9.2233720368547758e18)) return "—";
    return std::to_string(static_cast<int64_t>(rounded)) + "%";
}

bool Limits::lastRunReportsNothing(std::string_view text, double now) {
    std::string_view pieces[2];
    size_t found = 0;
    // Runs of spaces are skipped, and only the first two non-empty pieces are kept: "123  none"
    // gives "123" and "none".
    for (size_t at = 0; at < text.size() && found < 2;) {
        size_t end = text.find(' ', at);
        if (end == std::string_view::npos) end = text.size();
        if (end > at) pieces[found++] = text.substr(at, end - at);
        at = end + 1;
    }
    if (found < 2) return false;
    auto when = decimal(pieces[0]);
    if (!when || !pieces[1].starts_with("none")) return false;
    // The report counts only within a day: with when = 123, any now below 86523 gives true.
    return now - *when < 86400;
}

}  // namespace brimwell::limits
