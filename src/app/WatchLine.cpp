#include "app/WatchLine.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <vector>

#include "controller/Tooltip.h"
#include "limits/Pace.h"
#include "platform/Compact.h"
#include "service/UsageJson.h"

namespace brimwell::app::WatchLine {
namespace {

using limits::Limits;
using nlohmann::ordered_json;

constexpr std::string_view fromLogsNote = "Brimwell isn't running: counted from Claude Code's logs";

// The shares shown, as used now (0 once a window has reset).
struct Shares {
    std::vector<std::pair<std::string, double>> items;  // short title, percent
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
        s.items.emplace_back("budget", limits->budget->w.current(now));
        return s;
    }
    if (limits->fiveHour) s.items.emplace_back("5h", limits->fiveHour->current(now));
    if (limits->week) s.items.emplace_back("week", limits->week->current(now));
    return s;
}

std::string shortText(const service::UsageSnapshot& usage, const Shares& s) {
    std::string text;
    auto add = [&](const std::string& part) { text += (text.empty() ? "" : " · ") + part; };
    for (const auto& [title, percent] : s.items) add(title + " " + limits::percentText(percent));
    if (const auto* today = usage.period("today"))
        add("today " + platform::compact(today->totals.total()));
    return text.empty() ? "Brimwell" : text;
}

std::string tooltip(const service::UsageSnapshot& usage, bool fromLogs, double now,
                    const platform::Locale& locale) {
    std::vector<std::string> lines;
    if (fromLogs) lines.emplace_back(fromLogsNote);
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
            window("5 hours", l->fiveHour, Limits::fiveHourLength);
            window("Week", l->week, Limits::weekLength);
        }
    }
    for (const auto& [key, title] : {std::pair{"today", "Today"}, {"last7Days", "Last 7 days"}}) {
        if (const auto* p = usage.period(key))
            lines.push_back(std::string(title) + ": " + platform::compact(p->totals.total()) +
                            " tokens, " + locale.currency(p->cost, "USD"));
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
    const std::string text = shortText(usage, s);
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
