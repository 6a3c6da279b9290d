#include "limits/AlertLedger.h"

#include <system_error>

#include <nlohmann/json.hpp>

#include "platform/AtomicFile.h"
#include "platform/JsonDepth.h"
#include "platform/Paths.h"
#include "platform/Translate.h"

namespace brimwell::limits {
namespace {

using Json = nlohmann::json;

// How far the share of a window without a reset time falls below a step before it is told again.
constexpr double rearmBelow = 10;

// "resets in 1h 15m" → "Resets in 1h 15m".
std::string sentence(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = char(text[0] - 'a' + 'A');
    return text;
}

struct Watched {
    const char* key;
    const Limits::Window& w;
    const Limits::Budget* budget = nullptr;  // when the limit is the budget
};

std::vector<Watched> watched(const Limits& limits) {
    if (limits.budgetOnly()) return {{"budget", limits.budget->w, &*limits.budget}};
    std::vector<Watched> all;
    if (limits.fiveHour) all.push_back({"fiveHour", *limits.fiveHour});
    if (limits.week) all.push_back({"week", *limits.week});
    return all;
}

enum class Event { passed, reached, reset };

// An alert's summary: `limit`'s share has passed the warning (`share` being "85%"), it has
// reached 100 %, or its window has reset after that.
std::string summary(const Watched& limit, Event event, const std::string& share = {}) {
    using platform::fill;
    using platform::translate;
    if (limit.budget) {
        const std::string title = limit.budget->title();
        // TRANSLATORS: a budget's or own limit's name ("Today's budget", "Your daily limit")
        // and the share of it used.
        if (event == Event::passed) return fill(translate("%s at %s"), {title, share});
        // TRANSLATORS: %s is a budget's or own limit's name, "Today's budget" or "Your daily
        // limit".
        if (event == Event::reached) return fill(translate("%s reached"), {title});
        // TRANSLATORS: %s is an own limit's name, "Your daily limit".
        return limit.budget->own ? fill(translate("%s has reset"), {title})
                                 : translate("Your budget has reset");
    }
    const bool fiveHour = limit.key == std::string_view("fiveHour");
    if (event == Event::passed)
        return fill(fiveHour ? translate("5-hour limit at %s") : translate("Weekly limit at %s"),
                    {share});
    if (event == Event::reached)
        return fiveHour ? translate("5-hour limit reached") : translate("Weekly limit reached");
    return fiveHour ? translate("Your 5-hour window has reset")
                    : translate("Your weekly window has reset");
}

}  // namespace

std::vector<AlertLedger::Alert> AlertLedger::advance(const std::optional<Limits>& limits,
                                                     double threshold, double now,
                                                     const platform::Locale& locale) {
    std::vector<Alert> alerts;
    if (!limits) return alerts;
    for (const Watched& limit : watched(*limits)) {
        const Limits::Window& w = limit.w;
        Entry& e = entries.try_emplace(limit.key, Entry{w.resets, 0, {}, 0}).first->second;
        const double share = w.current(now);
        if (e.endedResets && now < *e.endedResets) e = {e.endedResets, e.endedTold, {}, 0};
        if (e.told == 0) {
            e.resets = w.resets;  // nothing told yet: the period is the one reported
        } else if (e.resets.has_value() != w.resets.has_value() ||
                   (e.resets && *e.resets <= now && share < e.told)) {
            // The period's reset time has passed by the clock and the share has fallen (or the
            // limit has become one of another kind).
            const bool reached = e.told >= 100;
            e = {w.resets, 0, e.resets, e.told};
            if (reached)
                alerts.push_back({summary(limit, Event::reset), {}, limit.key, e.resets, 0});
        }
        if (!w.resets && share < e.told - rearmBelow) e.told = share >= threshold ? threshold : 0;
        if (share >= 100 && e.told < 100) {
            alerts.push_back({summary(limit, Event::reached), sentence(w.resetText(now, locale)),
                              limit.key, e.resets, 100});
            e.told = 100;
        } else if (share >= threshold && e.told < threshold) {
            alerts.push_back({summary(limit, Event::passed, percentText(share)),
                              sentence(w.resetText(now, locale)), limit.key, e.resets, threshold});
            e.told = threshold;
        }
    }
    return alerts;
}

bool AlertLedger::stillDue(const Alert& alert) const {
    const auto it = entries.find(alert.limit);
    return it != entries.end() && it->second.resets == alert.period &&
           it->second.told == alert.step;
}

std::string AlertLedger::json() const {
    Json out = Json::object();
    for (const auto& [key, e] : entries) {
        out[key] = {{"resets", e.resets ? Json(*e.resets) : Json(nullptr)}, {"told", e.told}};
        if (e.endedResets) out[key]["ended"] = {{"resets", *e.endedResets}, {"told", e.endedTold}};
    }
    return out.dump(2) + "\n";
}

AlertLedger AlertLedger::parse(std::string_view text) {
    AlertLedger ledger;
    if (platform::JsonDepth::deeperThan(text)) return ledger;
    const Json root = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!root.is_object()) return ledger;
    for (const auto& [key, value] : root.items()) {
        if (!value.is_object()) continue;
        const auto told = value.find("told");
        const auto resets = value.find("resets");
        if (told == value.end() || !told->is_number()) continue;
        Entry e;
        e.told = told->get<double>();
        if (resets != value.end() && resets->is_number()) e.resets = resets->get<double>();
        if (const auto ended = value.find("ended"); ended != value.end() && ended->is_object()) {
            const auto endedResets = ended->find("resets");
            const auto endedTold = ended->find("told");
            if (endedResets != ended->end() && endedResets->is_number() &&
                endedTold != ended->end() && endedTold->is_number()) {
                e.endedResets = endedResets->get<double>();
                e.endedTold = endedTold->get<double>();
            }
        }
        ledger.entries[key] = e;
    }
    return ledger;
}

std::filesystem::path AlertLedger::path() {
    return platform::Paths::stateDir() / "alerts.json";
}

AlertLedger AlertLedger::load() {
    const auto bytes = platform::AtomicFile::read(path(), mostBytes);
    return bytes ? parse(*bytes) : AlertLedger();
}

bool AlertLedger::save() const {
    std::error_code error;
    std::filesystem::create_directories(path().parent_path(), error);
    try {
        platform::AtomicFile::write(path(), json(), 0600);
        return true;
    } catch (const platform::AtomicFile::Error&) {
        return false;
    }
}

}  // namespace brimwell::limits
