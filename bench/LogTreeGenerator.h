#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "usage/Rec.h"
#include "usage/Totals.h"

namespace brimwell::bench {

// Writes a tree of session logs shaped like Claude Code's: projects with sessions, user prompts,
// tool results carrying whole files, assistant replies streamed as several lines that share one
// message id, request id, input and cache counts while the output count grows to its final value
// on the last line, sessions resumed into new files that copy earlier lines (sometimes only the
// first lines of a reply), subagent folders, "<synthetic>" replies, summaries and file-history
// snapshots, a few lines over 8 MiB and files whose last line has no newline yet. It remembers
// every reply a scanner must count: once, with the largest counts of its complete lines,
// "<synthetic>" left out.
class LogTreeGenerator {
public:
    struct Options {
        uint64_t bytes = 64u << 20;  // about this much is written
        uint32_t seed = 1;
        double now = 0;          // replies fall in the 30 days before this
        int hugeLines = 2;       // lines over 8 MiB (one of them a counted reply)
        double toolShare = 1.0;  // scales the size of tool results and file contents
        bool compact = false;    // only short reply lines: many replies for few bytes
    };

    struct Written {
        int64_t files = 0;
        uint64_t bytes = 0;
        usage::Totals totals;             // what a scan must count
        std::vector<usage::Rec> replies;  // each counted reply
    };

    // Writes under `root` (created if needed), which must be a temporary folder.
    static Written generate(const std::filesystem::path& root, const Options& options);
};

}  // namespace brimwell::bench
