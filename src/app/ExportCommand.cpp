/*
 * Turns the counted records into export rows. render walks the records once, gives each its local
 * calendar day, drops those outside --since and --until, and sums totals and priced cost per
 * (date, model, project) key in an ordered map. A column not chosen by --by is left empty in every
 * key, so records merge into fewer rows. The map is then written as a JSON array or as CSV with
 * CRLF line ends. run feeds render the scanner's records from countedUsage and prints the result.
 */
#include "app/ExportCommand.h"

#include <charconv>
#include <cstdio>
#include <map>
#include <tuple>

#include <nlohmann/json.hpp>

#include "app/CountedUsage.h"
#include "service/UsageJson.h"
#include "usage/Pricing.h"
#include "usage/Project.h"
#include "usage/Totals.h"

namespace brimwell::app::ExportCommand {
namespace {

using Date = platform::Calendar::Date;

// One output row's sums: the token totals built by Totals::add and the cost added up per record
// from the pricing cache.
struct Row {
    usage::Totals totals;
    double cost = 0;
};

// Zero-padded, so the strings sort in calendar order as map keys: 1 March 2026 gives "2026-03-01".
std::string isoDate(const Date& d) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
    return text;
}

// Compares year, then month, then day, so both since/until checks below treat their bound as
// inclusive.
bool before(const Date& a, const Date& b) {
    return std::tie(a.year, a.month, a.day) < std::tie(b.year, b.month, b.day);
}

// A CSV field: quoted when it holds a comma, a quote or a line break, quotes doubled.
std::string field(const std::string& text) {
    // For example a"b becomes "a""b", while text with none of those characters is returned
    // unchanged.
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// Fixed six decimals for the cost column, so 0.5 prints as 0.500000.
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", value);
    return text;
}

}  // namespace

// Takes exactly YYYY-MM-DD: "2026-03-01" yields year 2026, month 3, day 1.
std::optional<Date> date(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    Date d{};
    const auto part = [&](size_t at, size_t size, int& value) {
        const char* end = text.data() + at + size;
        const auto [stop, error] = std::from_chars(text.data() + at, end, value);
        // Each part must parse and use up all its characters, so "20a6-03-01" fails here because
        // parsing stops at the letter.
        return error == std::errc() && stop == end;
    };
    if (!part(0, 4, d.year) || !part(5, 2, d.month) || !part(8, 2, d.day)) return std::nullopt;
    // Month must lie in 1 to 12 and day in 1 to 31.
    if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31) return std::nullopt;
    return d;
}

std::string render(const Options& options, const usage::RecList& recs,
                   const platform::Locale& locale) {
    const platform::Calendar calendar(locale);
    // With no --by all three flags hold and rows split by date, model and project; with --by model
    // only the model column varies; any other value leaves all three false, giving a single row of
    // everything.
    const bool byDay = !options.by || *options.by == "day";
    const bool byModel = !options.by || *options.by == "model";
    const bool byProject = !options.by || *options.by == "project";
    // Keyed by (date, model, project), each empty when the rows are not split by it.
    std::map<std::tuple<std::string, std::string, std::string>, Row> rows;
    std::map<uint32_t, std::string> projects;  // by project number: the path shown
    usage::Pricing::Cache prices;
    // Records come in date order: the calendar is asked once per day, not once per record.
    double dayEnd = -1e300;
    Date day{};
    recs.forEachFrom(0, [&](const usage::Rec& r) {
        // dayEnd starts at -1e300 so the first record always looks its day up; after that a lookup
        // happens only once a record reaches the start of the next local day.
        if (r.date >= dayEnd) {
            day = calendar.date(r.date);
            dayEnd = calendar.addingDays(calendar.startOfDay(r.date), 1);
        }
        // The range check is per record and uses the local day, so --since 2026-03-01 keeps
        // records from that day itself.
        if (options.since && before(day, *options.since)) return;
        if (options.until && before(*options.until, day)) return;
        std::string project;
        if (byProject) {
            // Each project number's folder is decoded once, and the path is reused for later
            // records of that project.
            auto shown = projects.find(r.project.id());
            if (shown == projects.end())
                shown = projects.emplace(r.project.id(), usage::Project::decode(r.project.folder()))
                            .first;
            project = shown->second;
        }
        // operator[] creates a zero Row for a new key; unsplit columns are empty strings, so
        // records that differ only there share a row.
        Row& row = rows[{byDay ? isoDate(day) : "", byModel ? r.model.name() : "", project}];
        row.totals.add(r);
        row.cost += prices.cost(r);
    });

    if (options.json) {
        nlohmann::ordered_json out = nlohmann::ordered_json::array();
        // A column the rows are not split by becomes JSON null rather than an empty string.
        const auto orNull = [](bool shown, const std::string& text) {
            return shown ? nlohmann::ordered_json(text) : nlohmann::ordered_json(nullptr);
        };
        for (const auto& [key, row] : rows) {
            const auto& [d, model, project] = key;
            nlohmann::ordered_json line = {{"date", orNull(byDay, d)},
                                           {"model", orNull(byModel, model)},
                                           {"project", orNull(byProject, project)}};
            // The totals' fields come after date, model and project in each object, since
            // ordered_json keeps insertion order.
            line.update(service::UsageJson::totals(row.totals, row.cost));
            out.push_back(std::move(line));
        }
        // Invalid UTF-8 in model or project names is replaced instead of throwing; with no records
        // the output is "[]".
        return out.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    }
    // The CSV header is written even when no rows follow.
    std::string out =
        "date,model,project,input,output,cache_write,cache_read,replies,total,cost_usd\r\n";
    for (const auto& [key, row] : rows) {
        const auto& [d, model, project] = key;
        const usage::Totals& t = row.totals;
        // The date needs no quoting because isoDate gives only digits and dashes; model and
        // project go through field.
        out += d + "," + field(model) + "," + field(project) + "," + std::to_string(t.input) + "," +
               std::to_string(t.output) + "," + std::to_string(t.cacheWrite) + "," +
               std::to_string(t.cacheRead) + "," + std::to_string(t.replies) + "," +
               std::to_string(t.total()) + "," + number(row.cost) + "\r\n";
    }
    return out;
}

// Reads the history and does one log scan without writing the history, prints the rows, and
// returns 0 in every case.
int run(const Options& options) {
    const auto counted = countedUsage();
    const std::string text = render(options, counted->all(), platform::Locale::current());
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}

}  // namespace brimwell::app::ExportCommand
