#include "app/ReportCommand.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "limits/Limits.h"
#include "limits/Pace.h"
#include "platform/Calendar.h"
#include "platform/Compact.h"
#include "platform/Defaults.h"
#include "platform/Paths.h"
#include "platform/TextWidth.h"
#include "platform/Translate.h"
#include "service/UsageJson.h"
#include "service/UsageSnapshot.h"
#include "usage/Aggregates.h"
#include "usage/LogAccess.h"
#include "usage/OwnLimit.h"
#include "usage/Periods.h"
#include "usage/Scanner.h"
#include "usage/Store.h"

namespace brimwell::app::ReportCommand {
namespace {

using limits::Limits;
using nlohmann::ordered_json;
using platform::compact;
using platform::fill;
using platform::translate;
using platform::translatePlural;

struct Period {
    std::string_view title;
    service::UsageSnapshot::Period sums;
};

// Everything the report shows, computed once from one scan.
struct Report {
    int64_t files = 0;
    std::vector<Period> periods;
    std::vector<usage::Aggregates::Day> days;
    std::vector<std::pair<std::string, int64_t>> models;
    std::optional<Limits> limits;
};

Report gather(int days, double now, const platform::Locale& locale) {
    usage::Scanner scanner(platform::Paths::logRoots());
    Report report;
    report.files = scanner.scan().fileCount;
    const usage::RecList& recs = scanner.all();

    const platform::Calendar calendar(locale);
    const auto periods = usage::Periods::all(calendar, now);
    const auto sums = service::UsageSnapshot::periodsOf(recs, calendar, now);
    for (size_t i = 0; i < sums.size(); ++i) report.periods.push_back({periods[i].title, sums[i]});
    report.days = usage::Aggregates::lastDays(recs, days, calendar, now);
    report.models = usage::Aggregates::byModel(recs, usage::Periods::weekStart(calendar, now));
    report.limits = Limits::load();
    if (!report.limits) {
        const platform::Defaults defaults(platform::Paths::settingsFile());
        report.limits = usage::OwnLimit::measure(recs, defaults, locale, now);
    }
    return report;
}

std::string isoDay(const platform::Calendar& calendar, double t) {
    const auto d = calendar.date(t);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
    return text;
}

std::string renderJson(const Report& report, double now, const platform::Locale& locale) {
    const platform::Calendar calendar(locale);
    ordered_json out;
    out["files"] = report.files;
    std::vector<service::UsageSnapshot::Period> sums;
    for (const Period& p : report.periods) sums.push_back(p.sums);
    out["periods"] = service::UsageJson::periods(sums);
    out["days"] = ordered_json::array();
    for (const auto& day : report.days) {
        out["days"].push_back(
            {{"day", isoDay(calendar, day.day)}, {"output", day.output}, {"total", day.total}});
    }
    out["models"] = ordered_json::array();
    for (const auto& [model, tokens] : report.models)
        out["models"].push_back({{"model", model}, {"tokens", tokens}});
    out["limits"] = service::UsageJson::limits(report.limits, now);
    // Model names are logged text: invalid UTF-8 is replaced rather than failing the report.
    return out.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

// Rows of cells: the first column left-aligned, the others right-aligned, two spaces apart.
std::string table(const std::vector<std::vector<std::string>>& rows) {
    std::vector<size_t> widths;
    for (const auto& row : rows) {
        widths.resize(std::max(widths.size(), row.size()));
        for (size_t i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], platform::TextWidth::columns(row[i]));
    }
    std::string out;
    for (const auto& row : rows) {
        std::string line;
        for (size_t i = 0; i < row.size(); ++i) {
            const std::string pad(widths[i] - platform::TextWidth::columns(row[i]), ' ');
            if (i != 0) line += "  ";
            line += i == 0 ? row[i] + pad : pad + row[i];
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line + "\n";
    }
    return out;
}

std::string limitsText(const std::optional<Limits>& limits, double now,
                       const platform::Locale& locale) {
    if (!limits) {
        return std::string(translate("Limits: none. Claude Code hasn't reported plan limits to the "
                                     "status line, and no own limit is set.")) +
               "\n";
    }
    std::vector<std::vector<std::string>> rows;
    // The reset, then where the window is heading: "resets in 2h 30m, on pace for 60%".
    auto when = [&](const Limits::Window& w, std::optional<double> length) {
        std::string text = w.resetText(now, locale);
        if (auto pace = limits::Pace::of(w, length, now))
            text += (text.empty() ? "" : translate(", ")) + pace->text(now, locale);
        return text;
    };
    auto window = [&](const char* title, const std::optional<Limits::Window>& w, double length) {
        if (w)
            rows.push_back(
                {translate(title), limits::percentText(w->current(now)), when(*w, length)});
        else
            rows.push_back({translate(title), "—"});
    };
    if (limits->budgetOnly()) {
        const Limits::Budget& b = *limits->budget;
        rows.push_back({b.title(), limits::percentText(b.w.current(now)), b.amounts(locale),
                        when(b.w, b.length)});
    } else {
        window(platform::translatable("Current session (5 hours)"), limits->fiveHour,
               Limits::fiveHourLength);
        window(platform::translatable("This week"), limits->week, Limits::weekLength);
    }
    std::string out = translate("Limits") + std::string("\n") + table(rows);
    if (limits->budget && limits->budget->own) {
        out += translate("From your own limit in Settings.") + std::string("\n");
    } else if (limits->captured != limits::distantPast) {
        // TRANSLATORS: %s is a relative time, "5 minutes ago".
        out += fill(translate("Reported by Claude Code's status line %s."),
                    {locale.relative(limits->captured, now)}) +
               "\n";
    }
    return out;
}

std::string renderText(const Report& report, double now, const platform::Locale& locale) {
    const platform::Calendar calendar(locale);
    const auto files = static_cast<unsigned long>(report.files);
    std::string out =
        fill(translatePlural("Tokens on this machine, from Claude Code's logs (%s session file)",
                             "Tokens on this machine, from Claude Code's logs (%s session files)",
                             files),
             {std::to_string(report.files)}) +
        "\n\n";

    std::vector<std::vector<std::string>> rows{
        {"", translate("Input"), translate("Output"), translate("Cache write"),
         translate("Cache read"), translate("Replies"), translate("Total"),
         // TRANSLATORS: the estimated cost in dollars, a column heading.
         translate("Est. cost")}};
    for (const Period& p : report.periods) {
        const usage::Totals& t = p.sums.totals;
        rows.push_back({translate(std::string(p.title).c_str()), compact(t.input),
                        compact(t.output), compact(t.cacheWrite), compact(t.cacheRead),
                        compact(t.replies), compact(t.total()),
                        locale.currency(p.sums.cost, "USD")});
    }
    out += table(rows) + "\n";

    rows = {{translate("Per day"), translate("Output"), translate("Total")}};
    for (const auto& day : report.days)
        rows.push_back({isoDay(calendar, day.day), compact(day.output), compact(day.total)});
    out += table(rows) + "\n";

    if (report.models.empty()) {
        out += translate("By model, last 7 days: no replies") + std::string("\n\n");
    } else {
        rows = {{translate("By model, last 7 days"), translate("Tokens")}};
        for (const auto& [model, tokens] : report.models) rows.push_back({model, compact(tokens)});
        out += table(rows) + "\n";
    }
    return out + limitsText(report.limits, now, locale);
}

}  // namespace

std::string render(const Options& options, double now, const platform::Locale& locale) {
    const Report report = gather(options.days, now, locale);
    return options.json ? renderJson(report, now, locale) : renderText(report, now, locale);
}

int run(const Options& options) {
    const std::string text =
        render(options, usage::Store::systemClock(), platform::Locale::current());
    std::fwrite(text.data(), 1, text.size(), stdout);
    // Zeros are the honest count of what could be read; what could not is said beside them.
    if (auto problem =
            usage::LogAccess::problem(platform::Paths::claudeDir(), platform::Paths::logRoots()))
        std::fprintf(stderr, "%s\n", problem->c_str());
    return 0;
}

}  // namespace brimwell::app::ReportCommand
