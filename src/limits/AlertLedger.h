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
//
// A period ends only by the clock: once its reset time has passed and the share has fallen
// below the step told. A reported reset time that moves (Claude Code's reports differ now and
// then, by seconds or by hours) neither starts a new period nor ends one, so it repeats nothing
// and claims no reset; a clock set back before the end of the period before finds that period
// again, with what was told in it.
struct AlertLedger {
    struct Entry {
        std::optional<double> resets;  // the period
        double told = 0;               // 0, a threshold or 100 (percent)
        // The period before and what was told in it: a clock set back into it finds it again.
        std::optional<double> endedResets;
        double endedTold = 0;
        bool operator==(const Entry&) const = default;
    };

    struct Alert {
        std::string summary;           // "5-hour limit at 85%", "Weekly limit reached"
        std::string body;              // "Resets in 1h 15m", or empty
        std::string limit;             // the entry it was noted in: "fiveHour", "week", "budget"
        std::optional<double> period;  // that entry's period then
        double step = 0;               // and the step told: 0 (a reset), a threshold or 100
        bool operator==(const Alert&) const = default;
    };

    std::map<std::string, Entry> entries;  // by limit: "fiveHour", "week", "budget"

    // The alerts due at `now`, in the order to show them, for a warning at `threshold` percent
    // (above 0, below 100); notes them as told. A period in which something was told ends once
    // its reset time has passed and the share has fallen below what was told; one that had
    // reached 100 % then says it has reset. A limit without a reset time (the own limit over
    // the last 5 hours) has one long period instead, in which a step is told again once the
    // share has fallen 10 points below it.
    std::vector<Alert> advance(const std::optional<Limits>& limits, double threshold, double now,
                               const platform::Locale& locale);

    // Whether `alert`, found earlier, is still the last told of the period in force: worth
    // showing late when it could not be shown then.
    bool stillDue(const Alert& alert) const;

    bool operator==(const AlertLedger&) const = default;

    // The ledger as a JSON object, and back; a text that is no such object reads as empty.
    std::string json() const;
    static AlertLedger parse(std::string_view json);

    // No ledger of ours comes near this.
    static constexpr size_t mostBytes = 1u << 20;

    static std::filesystem::path path();  // <state home>/brimwell/alerts.json
    // Empty when the file is missing, unreadable, or larger than `mostBytes` (not read then; the
    // next save replaces it, as it replaces a malformed one).
    static AlertLedger load();
    // Writes the file atomically, making its folder; false when it cannot.
    bool save() const;
};

}  // namespace brimwell::limits
