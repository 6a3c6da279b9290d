#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "usage/KeySet.h"
#include "usage/LineParser.h"
#include "usage/ReadAhead.h"
#include "usage/RecList.h"

namespace brimwell::usage {

// Reads Claude Code's session logs (every "*.jsonl" file under the root, at any depth) and turns
// each assistant reply with a token usage into a record, once. Each file is read on from where
// the previous scan stopped, in 8 MiB chunks and whole lines only; a file that shrank is read
// again from its start. Replies already counted (same message id and request id) are dropped.
// While a scan parses, a thread of its own reads ahead (only when there is much to read).
//
// Not thread-safe: the store keeps one scanner on its scan thread.
class Scanner {
public:
    static constexpr size_t chunkBytes = 8u << 20;

    explicit Scanner(std::filesystem::path root);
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
    const std::filesystem::path& root() const { return root_; }
    // Deduplication keys held, and the bytes they take.
    size_t keyCount() const { return seen_.size(); }
    size_t keyBytes() const { return seen_.bytes(); }

private:
    struct File {
        std::string path;
        uint64_t size;
    };
    void list(std::vector<File>& files) const;
    void read(std::vector<ReadAhead::Source> sources, const std::vector<uint64_t*>& stored,
              bool background);
    void consume(const ReadAhead::Piece& piece, uint64_t& stored);
    void keep(const char* begin, const char* end);
    void parse(const char* begin, const char* end);
    void count(std::string_view line);

    std::filesystem::path root_;
    std::unordered_map<std::string, uint64_t> offsets_;
    KeySet seen_;
    RecList all_;
    std::vector<Rec> fresh_;  // this scan's new records
    LineParser parser_;
    LineParser::Reply reply_;
    std::string key_;
    Model lastModel_;
    std::unique_ptr<char[]> pending_;  // the file's unfinished line, then padding
    size_t pendingSize_ = 0;
    size_t pendingCapacity_ = 0;
};

}  // namespace brimwell::usage
