#pragma once

#include <optional>
#include <string>

#include "platform/Locale.h"

// `brimwell --report [--json] [--days N] [--by day|model|project]`: what the tray counts (the
// history and one scan of Claude Code's logs, CountedUsage) and the numbers the panel shows,
// printed for people (an aligned table with short counts) or for scripts (one JSON object with
// exact integers); with --by, also the last N days' tokens split by day, model or project.
namespace brimwell::app::ReportCommand {

struct Options {
    bool json = false;
    int days = 7;                   // the days shown one by one, today the last
    std::optional<std::string> by;  // "day", "model" or "project"
};

// Prints the report to standard output, and on standard error one line about what kept logs
// from being read (LogAccess::problem), if anything did; the exit status.
int run(const Options& options);

// The report at time `now`, with texts and calendar days in `locale`.
std::string render(const Options& options, double now, const platform::Locale& locale);

}  // namespace brimwell::app::ReportCommand
