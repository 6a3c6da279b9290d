#pragma once

#include <optional>
#include <string>

#include "platform/Calendar.h"
#include "platform/Locale.h"
#include "usage/RecList.h"

// `brimwell --export csv|json [--since DATE] [--until DATE] [--by day|model|project]`: the
// counted replies summed per calendar day, model and project (or per one of them), for a
// spreadsheet. Every row has the same columns: date (ISO 8601, the local calendar's day), model,
// project (the path Claude Code's folder name stands for), the four token counts, replies, their
// total and the estimated cost in US dollars; a column the rows are not split by is empty (null
// in JSON). Rows come in the order of date, model and project.
namespace brimwell::app::ExportCommand {

struct Options {
    bool json = false;
    std::optional<platform::Calendar::Date> since, until;  // inclusive, local calendar days
    std::optional<std::string> by;                         // "day", "model" or "project"
};

// A date written "2026-03-01", nothing for anything else.
std::optional<platform::Calendar::Date> date(std::string_view text);

// Prints the rows of what the tray would count now to standard output; the exit status.
int run(const Options& options);

// The rows of `recs`, with days in `locale`'s time zone.
std::string render(const Options& options, const usage::RecList& recs,
                   const platform::Locale& locale);

}  // namespace brimwell::app::ExportCommand
