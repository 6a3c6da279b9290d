/*
 * Produces the --report output. gather does one counted scan and derives everything shown from it
 * into a Report: per-period sums, the last days' output and total, the current week's tokens per
 * model, an optional --by breakdown, and the plan limits. Limits come from Limits::load, or else
 * are measured from the user's own limit in settings. renderJson and renderText format that one
 * Report, and table lays out the text output's columns by display width. run uses the system clock
 * as now and prints any log-access problem on standard error after the report.
 */
#include "app/ReportCommand.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/CountedUsage.h"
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
#include "usage/Pricing.h"
#include "usage/Project.h"
#include "usage/Store.h"

namespace brimwell::app::ReportCommand {
namespace {

using limits::Limits;
using nlohmann::ordered_json;
using platform::compact;
using platform::fill;
using platform::translate;
using platform::translatePlural;

// A period's title from Periods::all paired with the sums UsageSnapshot::periodsOf computed for
// it.
struct Period {
    std::string_view title;
    service::UsageSnapshot::Period sums;
};

// The local calendar date of time t as zero-padded YYYY-MM-DD.
std::string isoDay(const platform::Calendar& calendar, double t) {
    const auto d = calendar.date(t);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
    return text;
}

// One row of the --by table: a day, model or project and what it spent.
struct Share {
    // The ISO day, the model name or the decoded project path, depending on the split.
    std::string name;
    usage::Totals totals;
    double cost = 0;
};

// Everything the report shows, computed once from one scan.
struct Report {
    std::optional<std::string> by;  // what the shares are split by
    int byDays = 0;                 // over how many days
    std::vector<Share> shares;      // largest first (days in order)
    // Session files seen by the scanner, as the scanner's fileCount gives them.
    int64_t files = 0;
    std::vector<Period> periods;
    std::vector<usage::Aggregates::Day> days;
    // Model name with its tokens, counted from the start of the current week.
    std::vector<std::pair<std::string, int64_t>> models;
    // Plan limits as loaded, or the own limit measured when none are loaded; empty when neither
    // gives one.
    std::optional<Limits> limits;
};

// The last `days` days' records split by `by`: by day in calendar order, else largest first.
std::vector<Share> shares(const usage::RecList& recs, const std::string& by, int days,
                          const platform::Calendar& calendar, double now) {
    // The start of the day days-1 days before now: with days 7 that is six days before today, so
    // today is the last of seven; with days 1 it is the start of today.
    const double first = calendar.startOfDay(calendar.addingDays(now, 1 - days));
    std::vector<Share> out;
    std::map<std::string, size_t> index;
    std::map<uint32_t, std::string> projects;
    usage::Pricing::Cache prices;
    double dayEnd = -1e300;
    std::string day;
    // Iteration begins at the position recs.lowerBound gives for first and runs to the end of the
    // list.
    recs.forEachFrom(recs.lowerBound(first), [&](const usage::Rec& r) {
        std::string name;
        if (by == "day") {
            if (r.date >= dayEnd) {
                day = isoDay(calendar, r.date);
                dayEnd = calendar.addingDays(calendar.startOfDay(r.date), 1);
            }
            name = day;
        } else if (by == "model") {
            name = r.model.name();
        } else {
            auto shown = projects.find(r.project.id());
            if (shown == projects.end())
                shown = projects.emplace(r.project.id(), usage::Project::decode(r.project.folder()))
                            .first;
            name = shown->second;
        }
        // index maps each name to its position in out, so a share is appended when its name first
        // appears; for days that gives calendar order.
        auto [at, fresh] = index.try_emplace(name, out.size());
        if (fresh) out.push_back({name, {}, 0});
        out[at->second].totals.add(r);
        out[at->second].cost += prices.cost(r);
    });
    if (by != "day") {
        // Sorted by descending total; stable_sort keeps equal totals in the order their names
        // first appeared.
        std::stable_sort(out.begin(), out.end(), [](const Share& a, const Share& b) {
            return a.totals.total() > b.totals.total();
        });
    }
    return out;
}

Report gather(const Options& options, double now, const platform::Locale& locale) {
    const int days = options.days;
    const auto counted = app::countedUsage();
    Report report;
    report.files = counted->fileCount();
    const usage::RecList& recs = counted->all();

    const platform::Calendar calendar(locale);
    // Each sum is paired with the period at the same index, so periodsOf and Periods::all must
    // list periods in the same order and number.
    const auto periods = usage::Periods::all(calendar, now);
    const auto sums = service::UsageSnapshot::periodsOf(recs, calendar, now);
    for (size_t i = 0; i < sums.size(); ++i) report.periods.push_back({periods[i].title, sums[i]});
    report.days = usage::Aggregates::lastDays(recs, days, calendar, now);
    report.models = usage::Aggregates::byModel(recs, usage::Periods::weekStart(calendar, now));
    // The breakdown is built only with --by, and byDays records its span for the heading.
    if (options.by) {
        report.by = options.by;
        report.byDays = days;
        report.shares = shares(recs, *options.by, days, calendar, now);
    }
    report.limits = Limits::load();
    // The own limit is measured from the records and the settings file only when Claude Code has
    // supplied no limits.
    if (!report.limits) {
        const platform::Defaults defaults(platform::Paths::settingsFile());
        report.limits = usage::OwnLimit::measure(recs, defaults, locale, now);
    }
    return report;
}

std::string renderJson(const Report& report, double now, const platform::Locale& locale) {
    const platform::Calendar calendar(locale);
    ordered_json out;
    // Numbers stay exact integers here, unlike the shortened counts in the text output.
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
    if (report.by) {
        ordered_json rows = ordered_json::array();
        for (const Share& share : report.shares) {
            // The row's first key is the split itself, as in {"model": name}, followed by the
            // totals' fields.
            ordered_json row = {{*report.by, share.name}};
            row.update(service::UsageJson::totals(share.totals, share.cost));
            rows.push_back(std::move(row));
        }
        out["by"] = {{"what", *report.by}, {"days", report.byDays}, {"rows", rows}};
    }
    // limits is always present, whatever UsageJson::limits makes of an empty value.
    out["limits"] = service::UsageJson::limits(report.limits, now);
    // Model names are logged text: invalid UTF-8 is replaced rather than failing the report.
    return out.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

// Rows of cells: the first column left-aligned, the others right-aligned, two spaces apart.
std::string table(const std::vector<std::vector<std::string>>& rows) {
    // Widths are display columns over every row, so a short header row still gets the widest
    // cell's width; e.g. rows {a, 10} and {bbb, 5} give widths 3 and 2.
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
            // With those widths the lines become "a    10" and "bbb   5": the first cell is padded
            // after, the others before, two spaces apart.
            line += i == 0 ? row[i] + pad : pad + row[i];
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line + "\n";
    }
    return out;
}

std::string limitsText(const std::optional<Limits>& limits, double now,
                       const platform::Locale& locale) {
    // Without limits a single explanatory line stands in for the table.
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
        // A window Claude Code did not report gets a row of its title and a dash, with no time
        // column.
        if (w)
            rows.push_back(
                {translate(title), limits::percentText(w->current(now)), when(*w, length)});
        else
            rows.push_back({translate(title), "—"});
    };
    // A budget-only plan shows one row: title, percent, amounts and timing; otherwise both usage
    // windows appear, reported or not.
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
    // The source line names the own limit, or else when Claude Code last reported, and is omitted
    // when the capture time is distantPast.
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

// The --by table's heading, "By model, last 7 days", or with `empty` the line that stands for an
// empty table.
std::string byTitle(const std::string& by, int days, bool empty) {
    // The count picks the singular or plural wording; fill then puts the number in place of %s,
    // giving "By model, last 7 days".
    const auto n = static_cast<unsigned long>(days);
    const char* text;
    if (by == "day")
        text = empty ? translatePlural("By day, last %s day: no replies",
                                       "By day, last %s days: no replies", n)
                     : translatePlural("By day, last %s day", "By day, last %s days", n);
    else if (by == "model")
        text = empty ? translatePlural("By model, last %s day: no replies",
                                       "By model, last %s days: no replies", n)
                     : translatePlural("By model, last %s day", "By model, last %s days", n);
    else
        text = empty ? translatePlural("By project, last %s day: no replies",
                                       "By project, last %s days: no replies", n)
                     : translatePlural("By project, last %s day", "By project, last %s days", n);
    return fill(text, {std::to_string(days)});
}

std::string renderText(const Report& report, double now, const platform::Locale& locale) {
    const platform::Calendar calendar(locale);
    // The file count selects the singular or plural heading.
    const auto files = static_cast<unsigned long>(report.files);
    std::string out =
        fill(translatePlural("Tokens on this machine, from Claude Code's logs (%s session file)",
                             "Tokens on this machine, from Claude Code's logs (%s session files)",
                             files),
             {std::to_string(report.files)}) +
        "\n\n";

    // The empty first header cell sits above the period titles.
    std::vector<std::vector<std::string>> rows{
        {"", translate("Input"), translate("Output"), translate("Cache write"),
         translate("Cache read"), translate("Replies"), translate("Total"),
         // TRANSLATORS: the estimated cost in dollars, a column heading.
         translate("Est. cost")}};
    for (const Period& p : report.periods) {
        const usage::Totals& t = p.sums.totals;
        // Period titles are translated here, when the text is rendered.
        rows.push_back({translate(std::string(p.title).c_str()), compact(t.input),
                        compact(t.output), compact(t.cacheWrite), compact(t.cacheRead),
                        compact(t.replies), compact(t.total()),
                        locale.currency(p.sums.cost, "USD")});
    }
    out += table(rows) + "\n";

    // rows is reused for each following table, starting from that table's header.
    rows = {{translate("Per day"), translate("Output"), translate("Total")}};
    for (const auto& day : report.days)
        rows.push_back({isoDay(calendar, day.day), compact(day.output), compact(day.total)});
    out += table(rows) + "\n";

    // The per-model table always covers the current week, independently of --days.
    if (report.models.empty()) {
        out += translate("By model, last 7 days: no replies") + std::string("\n\n");
    } else {
        rows = {{translate("By model, last 7 days"), translate("Tokens")}};
        for (const auto& [model, tokens] : report.models) rows.push_back({model, compact(tokens)});
        out += table(rows) + "\n";
    }
    if (report.by) {
        if (report.shares.empty()) {
            out += byTitle(*report.by, report.byDays, true) + "\n\n";
        } else {
            rows = {{byTitle(*report.by, report.byDays, false), translate("Replies"),
                     translate("Total"), translate("Est. cost")}};
            for (const Share& share : report.shares)
                rows.push_back({share.name, compact(share.totals.replies),
                                compact(share.totals.total()), locale.currency(share.cost, "USD")});
            out += table(rows) + "\n";
        }
    }
    // The limits section always closes the text report.
    return out + limitsText(report.limits, now, locale);
}

}  // namespace

// Both formats render the same Report, gathered once for this call.
std::string render(const Options& options, double now, const platform::Locale& locale) {
    const Report report = gather(options, now, locale);
    return options.json ? renderJson(report, now, locale) : renderText(report, now, locale);
}

int run(const Options& options) {
    // usage::Store::systemClock supplies the report's now.
    const std::string text =
        render(options, usage::Store::systemClock(), platform::Locale::current());
    std::fwrite(text.data(), 1, text.size(), stdout);
    // Zeros are the honest count of what could be read; what could not is said beside them.
    if (auto problem =
            usage::LogAccess::problem(platform::Paths::claudeDir(), platform::Paths::logRoots()))
        std::fprintf(stderr, "%s\n", problem->c_str());
    // The exit status is 0 even when logs could not be read.
    return 0;
}

}  // namespace brimwell::app::ReportCommand
