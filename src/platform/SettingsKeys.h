#pragma once

#include <array>
#include <stdexcept>
#include <string_view>
#include <variant>

// Every key the program stores in the user's settings, with its kind and its default. Readers
// use these names and defaults rather than spelling them again.
namespace brimwell::platform::SettingsKeys {

inline constexpr std::string_view dialSession = "dial.session";
inline constexpr std::string_view dialWeek = "dial.week";
inline constexpr std::string_view animateWaves = "animateWaves";
inline constexpr std::string_view fillReverse = "fill.reverse";
inline constexpr std::string_view showTooltip = "show.tooltip";
inline constexpr std::string_view flaskMode = "flask.mode";
inline constexpr std::string_view flaskFill = "flask.fill";
inline constexpr std::string_view flaskColor = "flask.color";
inline constexpr std::string_view showPlanSession = "show.planSession";
inline constexpr std::string_view showPlanWeek = "show.planWeek";
inline constexpr std::string_view showTokens5h = "show.tokens5h";
inline constexpr std::string_view showToday = "show.today";
inline constexpr std::string_view showWeek7 = "show.week7";
inline constexpr std::string_view showAllTime = "show.allTime";
inline constexpr std::string_view showChart = "show.chart";
inline constexpr std::string_view showModels = "show.models";
inline constexpr std::string_view showNotes = "show.notes";
// The panel's "By project, last 7 days" list.
inline constexpr std::string_view showProjects = "show.projects";
// The estimated dollar cost beside the token counts of the period rows and the lists.
inline constexpr std::string_view showCost = "show.cost";
// Where each limit is heading, beside its reset time.
inline constexpr std::string_view showPace = "show.pace";
// Desktop notifications when a limit crosses "notify.at" percent (50, 75, 80 or 90) and 100 %.
inline constexpr std::string_view notifyLimits = "notify.limits";
inline constexpr std::string_view notifyAt = "notify.at";
inline constexpr std::string_view ownOn = "own.on";
inline constexpr std::string_view ownAmount = "own.amount";
inline constexpr std::string_view ownUnit = "own.unit";
inline constexpr std::string_view ownPeriod = "own.period";
inline constexpr std::string_view loginDefaultApplied = "loginDefaultApplied";
// The appearance the tray's dials are drawn for: "auto" (also when absent), "light" or "dark".
inline constexpr std::string_view trayAppearance = "tray.appearance";
// Claude Code's folder, as an absolute path or one starting with "~". Empty (also when absent):
// $CLAUDE_CONFIG_DIR, else ~/.claude.
inline constexpr std::string_view claudeDir = "claude.dir";

using Value = std::variant<bool, double, std::string_view>;

struct Key {
    std::string_view name;
    Value defaultValue;  // its alternative is the key's kind
};

// The defaults are what every reader takes when a key is absent, except two: the store treats a
// missing "own.amount" as 0 and a missing "own.unit" as dollars.
inline constexpr std::array<Key, 29> all{{
    {dialSession, true},
    {dialWeek, true},
    {animateWaves, true},
    {fillReverse, false},
    {showTooltip, true},
    {flaskMode, std::string_view("claude")},
    {flaskFill, 75.0},
    {flaskColor, std::string_view("green")},
    {showPlanSession, true},
    {showPlanWeek, true},
    {showTokens5h, true},
    {showToday, true},
    {showWeek7, true},
    {showAllTime, true},
    {showChart, true},
    {showModels, true},
    {showNotes, true},
    {showProjects, false},
    {showCost, false},
    {showPace, true},
    {notifyLimits, true},
    {notifyAt, 80.0},
    {ownOn, false},
    {ownAmount, 10.0},
    {ownUnit, std::string_view("usd")},
    {ownPeriod, std::string_view("day")},
    {loginDefaultApplied, false},
    {trayAppearance, std::string_view("auto")},
    {claudeDir, std::string_view("")},
}};

// The default of the key named `name`. A name not in the table is a programming error: where
// the name is a constant it does not compile, elsewhere it throws.
constexpr const Value& defaultOf(std::string_view name) {
    for (const Key& key : all)
        if (key.name == name) return key.defaultValue;
    throw std::out_of_range("not a settings key");
}
constexpr std::string_view textDefault(std::string_view name) {
    return std::get<std::string_view>(defaultOf(name));
}
constexpr double numberDefault(std::string_view name) {
    return std::get<double>(defaultOf(name));
}
constexpr bool switchDefault(std::string_view name) {
    return std::get<bool>(defaultOf(name));
}

}  // namespace brimwell::platform::SettingsKeys
