#pragma once

#include <string>

#include "platform/Locale.h"

// `brimwell --report [--json]`: one scan of ~/.claude/projects and the numbers the panel shows,
// printed for people (an aligned table with short counts) or for scripts (one JSON object with
// exact integers).
namespace brimwell::app::ReportCommand {

// Whether the command line asks for the report.
bool wanted(int argc, char** argv);

// Prints the report to standard output; the exit status.
int run(int argc, char** argv);

// The report at time `now`, with texts and calendar days in `locale`.
std::string render(bool json, double now, const platform::Locale& locale);

}  // namespace brimwell::app::ReportCommand
