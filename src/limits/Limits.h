#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Locale.h"

namespace brimwell::limits {

// 0001-01-01 00:00 UTC: the capture time of limits that carry none.
inline constexpr double distantPast = -62135769600.0;

// The plan usage that Claude Code reports to its status line (written to a file by our
// status-line script), or the user's own limit standing in for it. Times are seconds since
// 1970-01-01 00:00 UTC; `now` is passed in wherever an answer depends on the clock.
struct Limits {
    struct Window {
        double percent = 0;            // share used, 0…100 as reported, not clamped
        std::optional<double> resets;  // when the window starts afresh

        // The used share, or 0 once the reset time has passed.
        double current(double now) const;
        // The share of a window of `length` seconds that has run, in steps of 1/96; nothing
        // without a reset time.
        std::optional<double> elapsed(double length, double now) const;
        // "resets in 4h 5m", "resets Tue 3:05 PM" (with the date, "resets Tue, Jun 11, 3:05 PM",
        // more than six days ahead), "reset 5 minutes ago", or "" without a reset time (or one
        // too far away for the calendar to name).
        std::string resetText(double now, const platform::Locale& locale) const;

        bool operator==(const Window&) const = default;
    };

    struct Budget {
        Window w;
        double used = 0;
        double limit = 0;
        std::string period;            // "5h", "day", "week", "month" or as reported
        std::optional<double> length;  // the budget window in seconds
        std::string unit = "USD";      // a currency code, "tokens" or "%"
        bool own = false;              // made from the user's own limit

        std::string title() const;
        // "1.2M of 5.0M tokens", "$1.50 of $5", "about $0 of $10", or "" for a "%" budget.
        std::string amounts(const platform::Locale& locale) const;

        bool operator==(const Budget&) const = default;
    };

    // The lengths of the two windows Claude Code reports, in seconds.
    static constexpr double fiveHourLength = 18000;
    static constexpr double weekLength = 604800;

    std::optional<Window> fiveHour;
    std::optional<Window> week;
    std::optional<Budget> budget;
    double captured = distantPast;

    bool operator==(const Limits&) const = default;

    // A budget is reported and neither window is.
    bool budgetOnly() const { return !fiveHour && !week && budget; }

    static std::filesystem::path path();         // ~/.claude/quillmark/limits.json
    static std::filesystem::path lastRunPath();  // ~/.claude/quillmark/last-run

    // Reads the limits file afresh; nothing when it is missing, malformed or reports no window
    // and no budget.
    static std::optional<Limits> load();
    static std::optional<Limits> parse(std::string_view json);

    // The status line ran within the last day and Claude Code reported no limits at all.
    static bool reportsNothing(double now);
    static bool lastRunReportsNothing(std::string_view lastRun, double now);
};

// A used share for people: rounded to a whole number, halves away from zero, then "%" ("38%").
// "—" when the share is not a number or its rounding leaves the 64-bit range.
std::string percentText(double percent);

}  // namespace brimwell::limits
