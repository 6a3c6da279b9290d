#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "limits/Limits.h"
#include "platform/Locale.h"

namespace brimwell::limits {

// What the user has been told about their limits: for each limit in force (the 5-hour and
// weekly windows, or the budget, reported or the user's own), the window period it was told
// about, named by the window's reset time, and the highest step told in it: the warning
// threshold, or 100 %. From the limits and the time, `advance` finds the alerts that are due and
// notes them, so each is told once per period, however often it is asked and whether or not the
// share crossed while nobody was asking.
struct AlertLedger {
    struct Entry {
        std::optional<double> resets;  // the period
        double told = 0;               // 0, a threshold or 100 (percent)
        bool operator==(const Entry&) const = default;
    };

    struct Alert {
        std::string summary;  // "5-hour limit at 85%", "Weekly limit reached"
        std::string body;     // "Resets in 1h 15m", or empty
        bool operator==(const Alert&) const = default;
    };

    std::map<std::string, Entry> entries;  // by limit: "fiveHour", "week", "budget"

    // The alerts due at `now`, in the order to show them, for a warning at `threshold` percent
    // (above 0, below 100); notes them as told. A window whose reset time has passed, or that is
    // reported with a new one, starts a new period, and one that had reached 100 % says it has
    // reset. A limit without a reset time (the own limit over the last 5 hours) has one long
    // period instead, in which a step is told again once the share has fallen 10 points below it.
    std::vector<Alert> advance(const std::optional<Limits>& limits, double threshold, double now,
                               const platform::Locale& locale);

    bool operator==(const AlertLedger&) const = default;

    // The ledger as a JSON object, and back; a text that is no such object reads as empty.
    std::string json() const;
    static AlertLedger parse(std::string_view json);

    static std::filesystem::path path();  // <state home>/brimwell/alerts.json
    static AlertLedger load();            // empty when the file is missing or unreadable
    // Writes the file atomically, making its folder; false when it cannot.
    bool save() const;
};

}  // namespace brimwell::limits
