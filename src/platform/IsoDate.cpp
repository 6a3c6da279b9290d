/*
 * Parses RFC 3339 date-times by reading each field at its fixed position and checking its range.
 * It then reads the fraction and a required zone designator and turns the civil time into seconds
 * since 1970 with integer day arithmetic. The two public entry points differ only in whether the
 * fraction must be there or must be absent. Only uppercase T and Z are accepted.
 */
#include "platform/IsoDate.h"

#include <cstdint>

namespace brimwell::platform::IsoDate {
namespace {

// Reads exactly `count` digits at `at`. Fails on short text or a non-digit, leaving `value` partly
// built.
bool digits(std::string_view text, size_t at, size_t count, int& value) {
    if (at + count > text.size()) return false;
    value = 0;
    for (size_t i = at; i < at + count; ++i) {
        char c = text[i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
int64_t daysFromCivil(int64_t y, int m, int d) {
    // Counts years from March, so the leap day ends the year and January and February belong to
    // the year before.
    y -= m <= 2;
    // 400-year eras of 146097 days each. The y-399 makes the division round down for negative
    // years: y=-1 gives era -1.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // Day of the year counted from March 1: June (m=6) gives (153*3+2)/5 = 92, the days of March
    // to May.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // The constant makes 1970-01-01 come out as 0: y=1969, era 4, yoe 369, doy 306, doe 135080,
    // and 4*146097+135080 = 719468.
    return era * 146097 + doe - 719468;
}

bool leap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysInMonth(int y, int m) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : days[m - 1];
}

std::optional<double> parse(std::string_view text, bool wantFraction) {
    int year, month, day, hour, minute, second;
    // YYYY-MM-DDTHH:MM:SS fills 19 characters. The size is checked before the separators are
    // indexed.
    if (!digits(text, 0, 4, year) || text.size() < 19 || text[4] != '-' ||
        !digits(text, 5, 2, month) || text[7] != '-' || !digits(text, 8, 2, day) ||
        text[10] != 'T' || !digits(text, 11, 2, hour) || text[13] != ':' ||
        !digits(text, 14, 2, minute) || text[16] != ':' || !digits(text, 17, 2, second))
        return std::nullopt;
    // Month lengths follow leap years: 2024-02-29 passes, 2025-02-29 fails. Second 60 admits a
    // leap second, which counts as the next minute's first second.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 ||
        minute > 59 || second > 60)
        return std::nullopt;

    size_t at = 19;
    double fraction = 0;
    if (at < text.size() && text[at] == '.') {
        if (!wantFraction) return std::nullopt;
        ++at;
        double scale = 0.1;
        size_t first = at;
        // Takes any number of digits; ".789" adds 0.7+0.08+0.009.
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            fraction += (text[at] - '0') * scale;
            scale /= 10;
            ++at;
        }
        if (at == first) return std::nullopt;
    } else if (wantFraction) {
        return std::nullopt;
    }

    int offset = 0;
    if (at < text.size() && text[at] == 'Z') {
        ++at;
    } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        int sign = text[at] == '-' ? -1 : 1;
        int oh, om;
        if (!digits(text, at + 1, 2, oh)) return std::nullopt;
        size_t minuteAt = at + 3;
        // The colon is optional: +0200 and +02:00 both parse.
        if (minuteAt < text.size() && text[minuteAt] == ':') ++minuteAt;
        if (!digits(text, minuteAt, 2, om) || oh > 23 || om > 59) return std::nullopt;
        // The offset is subtracted below, so 12:00+02:00 becomes 10:00 UTC.
        offset = sign * (oh * 3600 + om * 60);
        at = minuteAt + 2;
    } else {
        return std::nullopt;  // no time zone designator
    }
    // Anything after the zone designator rejects the text.
    if (at != text.size()) return std::nullopt;

    int64_t seconds = daysFromCivil(year, month, day) * 86400 + int64_t{hour} * 3600 +
                      int64_t{minute} * 60 + second - offset;
    return static_cast<double>(seconds) + fraction;
}

}  // namespace

std::optional<double> parseWithFraction(std::string_view text) {
    return parse(text, true);
}
std::optional<double> parsePlain(std::string_view text) {
    return parse(text, false);
}

}  // namespace brimwell::platform::IsoDate
