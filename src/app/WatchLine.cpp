#include "app/WatchLine.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <vector>

#include "controller/Dials.h"
#include "controller/Tooltip.h"
#include "limits/Pace.h"
#include "platform/Compact.h"
#include "platform/Translate.h"
#include "service/UsageJson.h"

namespace brimwell::app::WatchLine {
namespace {

using limits::Limits;
using nlohmann::ordered_json;
using platform::fill;
using platform::translate;

// The parts of a status bar's line, "5h 42% · week 17% · today 1.2M", in English.
// TRANSLATORS: the 5-hour window's used share on a status bar, "5h 42%"; keep it short.
constexpr const char* sessionShare = platform::translatable("5h %s");
// TRANSLATORS: the weekly window's used share on a status bar, "week 17%"; keep it short.
constexpr const char* weekShare = platform::translatable("week %s");
// TRANSLATORS: a budget's used share on a status bar, "budget 12%"; keep it short.
constexpr const char* budgetShare = platform::translatable("budget %s");
// TRANSLATORS: today's tokens on a status bar, "today 1.2M"; keep it short.
constexpr const char* todayTokens = platform::translatable("today %s");

// The shares shown, as used now (0 once a window has reset).
struct Shares {
    // The short text in English, with "%s" for the percent ("5h %s"), and the percent.
    std::vector<std::pair<const char*, double>> items;
    double highest() const {
        double h = 0;
        for (const auto& [title, percent] : items) h = std::max(h, percent);
        return h;
    }
};

Shares shares(const std::optional<Limits>& limits, double now) {
    Shares s;
    if (!limits) return s;
    if (limits->budgetOnly()) {
        s.items.emplace_back(budgetShare, limits->budget->w.current(now));
        return s;
    }
    if (limits->fiveHour) s.items.emplace_back(sessionShare, limits->fiveHour->current(now));
    if (limits->week) s.items.emplace_back(weekShare, limits->week->current(now));
    return s;
}

// "5h 42% · week 17% · today 1.2M", in the user's language when `translated`, else in English
// (for the JSON that scripts read).
std::string shortText(const service::UsageSnapshot& usage, const Shares& s, bool translated) {
    const auto say = [translated](const char* english) {
        return translated ? translate(english) : english;
    };
    std::string text;
    auto add = [&](const std::string& part) { text += (text.empty() ? "" : " · ") + part; };
    for (const auto& [title, percent] : s.items)
        add(fill(say(title), {limits::percentText(percent)}));
    if (const auto* today = usage.period("today"))
        add(fill(say(todayTokens), {platform::compact(today->totals.total())}));
    return text.empty() ? "Brimwell" : text;
}

std::string tooltip(const service::UsageSnapshot& usage, bool fromLogs, double now,
                    const platform::Locale& locale) {
    std::vector<std::string> lines;
    if (fromLogs)
        lines.emplace_back(translate("Brimwell isn't running: counted from Claude Code's logs"));
    if (const auto& l = usage.limits) {
        auto window = [&](std::string_view title, const std::optional<Limits::Window>& w,
                          double length) {
            if (w)
                lines.push_back(controller::Tooltip::line(title, w->current(now), w, now, locale,
                                                          limits::Pace::of(*w, length, now)));
        };
        if (l->budgetOnly()) {
            const auto& b = *l->budget;
            lines.push_back(controller::Tooltip::budget(b, b.w.current(now), now, locale,
                                                        limits::Pace::of(b.w, b.length, now)));
        } else {
            window(translate(controller::Dials::sessionName), l->fiveHour, Limits::fiveHourLength);
            window(translate(controller::Dials::weekName), l->week, Limits::weekLength);
        }
    }
    const std::pair<const char*, const char*> periods[] = {
        // TRANSLATORS: tokens and their estimated cost, "Today: 1.2M tokens, $0.42".
        {"today", platform::translatable("Today: %s tokens, %s")},
        // TRANSLATORS: tokens and their estimated cost, "Last 7 days: 8.4M tokens, $3.10".
        {"last7Days", platform::translatable("Last 7 days: %s tokens, %s")}};
    for (const auto& [key, text] : periods) {
        if (const auto* p = usage.period(key))
            lines.push_back(fill(translate(text), {platform::compact(p->totals.total()),
                                                   locale.currency(p->cost, "USD")}));
    }
    std::string out;
    for (const auto& line : lines) out += (out.empty() ? "" : "\n") + line;
    return out;
}

// The share as a status bar's level: critical at the limit, warning from 80 %.
std::string_view level(double percent) {
    return percent >= 100 ? "critical" : percent >= 80 ? "warning" : "normal";
}

int wholePercent(double percent) {
    return int(std::lround(std::clamp(percent, 0.0, 100.0)));
}

std::string dump(const ordered_json& json) {
    return json.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

}  // namespace

std::optional<Format> format(std::string_view name) {
    if (name == "text") return Format::text;
    if (name == "json") return Format::json;
    if (name == "waybar") return Format::waybar;
    if (name == "i3bar") return Format::i3bar;
    return std::nullopt;
}

std::string header(Format format) {
    return format == Format::i3bar ? "{\"version\":1}\n[\n" : "";
}

std::string line(Format format, const service::UsageSnapshot& usage, bool fromLogs, double now,
                 const platform::Locale& locale) {
    const Shares s = shares(usage.limits, now);
    const std::string text = shortText(usage, s, format != Format::json);
    switch (format) {
        case Format::text:
            return text + "\n";
        case Format::waybar:
            return dump({{"text", text},
                         {"tooltip", tooltip(usage, fromLogs, now, locale)},
                         {"class", level(s.highest())},
                         {"percentage", wholePercent(s.highest())}}) +
                   "\n";
        case Format::i3bar: {
            ordered_json block = {{"name", "brimwell"}, {"full_text", text}};
            if (s.highest() >= 100)
                block["color"] = "#ff5555";
            else if (s.highest() >= 80)
                block["color"] = "#ffb86c";
            return dump(ordered_json::array({block})) + ",\n";
        }
        case Format::json:
            break;
    }
    ordered_json out = {{"source", fromLogs ? "logs" : "brimwell"},
                        {"text", text},
                        {"percentage", wholePercent(s.highest())},
                        {"updated", usage.updated ? ordered_json(*usage.updated) : nullptr},
                        {"files", usage.files},
                        {"periods", service::UsageJson::periods(usage.periods)},
                        {"limits", service::UsageJson::limits(usage.limits, now)}};
    return dump(out) + "\n";
}

}  // namespace brimwell::app::WatchLine
