#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "usage/Scanner.h"

// Whether Claude Code's logs can all be read, and in words why not. Counting stays silent about
// what it cannot read (an unreadable file counts as none), so this says what the zeros or the
// low totals mean.
namespace brimwell::usage::LogAccess {

// One line about the first thing that keeps logs from being counted, nothing when all is well:
// Claude Code's folder `claudeDir` missing, not a folder or unreadable ("No Claude Code logs
// under ~/.claude: the folder doesn't exist"); a log root that exists but is no folder; or what
// a scan of the whole tree could not read (`unreadable`, Scanner::unreadable): a folder it could
// not list or a log it could not open ("Couldn't read Claude Code's log
// ~/.claude/projects/p/s.jsonl: Permission denied", with "(and 2 more)" when there are others).
// A root that does not exist holds no logs, which is no problem. Without `claudeDir`, only the
// roots are looked at.
std::optional<std::string> problem(const std::optional<std::filesystem::path>& claudeDir,
                                   const std::vector<std::filesystem::path>& roots,
                                   const std::vector<Scanner::Unreadable>& unreadable);

}  // namespace brimwell::usage::LogAccess
