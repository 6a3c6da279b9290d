#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "usage/CandidateReader.h"
#include "usage/KeySet.h"
#include "usage/LineParser.h"
#include "usage/RecList.h"

namespace brimwell::usage {

// Reads Claude Code's session logs (every "*.jsonl" file under the roots, at any depth) and turns
// each assistant reply with a token usage into a record, once. Each file is read on from where
// the previous scan stopped, in whole lines only; a file that shrank is read again from its
// start. Replies already counted (same message id and request id) are dropped, also when they
// are found under another root. When there is
// much to read, a thread of its own reads files and finds the lines that may be replies while
// the scan parses the lines found, and the two take turns at the files.
//
// Not thread-safe: the store keeps one scanner on its scan thread.
class Scanner {
public:
    // The size of each read: small enough that the bytes read are still in the processor's
    // cache when the search for replies looks at them.
    static constexpr size_t blockBytes = 256u << 10;

    // The roots are walked in order; one that does not exist holds no logs.
    explicit Scanner(std::vector<std::filesystem::path> roots);
    ~Scanner();
    Scanner(const Scanner&) = delete;
    Scanner& operator=(const Scanner&) = delete;

    struct Outcome {
        int64_t fileCount = 0;  // log files found
        size_t added = 0;       // records this scan added
    };

    // One incremental scan of the tree.
    Outcome scan();

    // Every record counted so far, ascending by date.
    const RecList& all() const { return all_; }
    const std::vector<std::filesystem::path>& roots() const { return roots_; }
    // Deduplication keys held, and the bytes they take.
    size_t keyCount() const { return seen_.size(); }
    size_t keyBytes() const { return seen_.bytes(); }

private:
    struct File {
        std::string path;
        uint64_t size;
    };
    void list(std::vector<File>& files) const;
    void read(std::vector<CandidateReader::Source> sources, const std::vector<uint64_t*>& stored,
              bool background);
    void count(std::string_view line);

    std::vector<std::filesystem::path> roots_;
    std::unordered_map<std::string, uint64_t> offsets_;
    KeySet seen_;
    RecList all_;
    std::vector<Rec> fresh_;  // this scan's new records
    LineParser parser_;
    LineParser::Reply reply_;
    std::string key_;
    Model lastModel_;
};

}  // namespace brimwell::usage
