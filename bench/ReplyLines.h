#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// Session-log reply lines in bulk, for benchmarks that need many records quickly.
namespace brimwell::bench {

// A short reply line with its newline: reply `n`, with `output` output tokens.
std::string replyLine(uint64_t n, double date, int64_t output = 300);

// Reply `n` as Claude Code logs it while it streams: three lines of about 1.1 KB (a thinking
// block with its signature, text, a tool call) with the same ids, the output count growing from
// 3 to the final 300.
std::string streamedReply(uint64_t n, double date);

// `files` files of `perFile` replies each, dated at random milliseconds of the 30 days before
// `now`; `next` numbers the replies and is advanced past them.
void writeReplies(const std::filesystem::path& root, int files, int perFile, uint64_t& next,
                  double now);

}  // namespace brimwell::bench
