#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// Short session-log reply lines in bulk, for benchmarks that need many records quickly.
namespace brimwell::bench {

// A short reply line with its newline.
std::string replyLine(uint64_t n, double date);

// `files` files of `perFile` replies each, dated over the 30 days before `now`; `next` numbers
// the replies and is advanced past them.
void writeReplies(const std::filesystem::path& root, int files, int perFile, uint64_t& next,
                  double now);

}  // namespace brimwell::bench
