#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace brimwell::usage {

// Reads a list of log files, each from its own start offset to its end, one block at a time,
// and hands over each block's candidate lines: the complete lines (those ended by a newline)
// that are at least `minLine` bytes long and contain the usage tag. Every other line is passed
// over unparsed. The bytes after a file's last newline are never handed over: that line is not
// finished yet.
//
// Blocks are small, like `cat`'s buffer, so that the bytes are still in the processor's cache
// when the search for newlines and the tag, which sees every byte, looks at them; with blocks of
// many megabytes every byte would travel through main memory twice more. A line longer than a
// block keeps its blocks until it ends, and is joined into one piece only when it holds the tag.
// Memory thus stays at a few blocks plus the longest line.
//
// In the background, the reads run on a thread of its own a few blocks ahead of the search and
// the caller's parsing; otherwise they run inside `next`: for little to read, starting a thread
// and waking the other side costs more than the overlap gains.
//
// A file that cannot be opened is skipped, like one that yields no bytes, and a read that fails
// ends its file. One caller thread.
class CandidateReader {
public:
    static constexpr size_t minLine = 41;  // shorter lines cannot hold a reply
    static constexpr size_t padding = 64;  // readable bytes after every handed-over line

    struct Source {
        std::string path;
        uint64_t start = 0;  // the offset of the first byte to read
    };

    // What one block gave.
    struct Batch {
        std::vector<std::string_view> lines;  // without their newline
        size_t source = 0;                    // the file's index in the list
        uint64_t end = 0;  // the offset after the file's last newline read so far
    };

    // Starts reading, in the background if asked, in reads of `blockBytes`.
    CandidateReader(std::vector<Source> sources, size_t blockBytes, bool background);
    // Stops reading and waits for the reading thread.
    ~CandidateReader();
    CandidateReader(const CandidateReader&) = delete;
    CandidateReader& operator=(const CandidateReader&) = delete;

    // What the next block gave, waiting for the block if needed; nullptr once everything has been
    // read. The batch and its lines stay valid until the next call.
    const Batch* next();

private:
    struct Block {
        std::unique_ptr<char[]> bytes;  // `blockBytes` and the padding
        size_t size = 0;
        size_t source = 0;
        uint64_t offset = 0;  // of bytes[0], in its file
    };
    static constexpr uint32_t kBlocks = 8;         // blocks in flight, a power of two
    static constexpr uint32_t kDone = 1u << 31;    // in `produced_`: the reading has ended
    static constexpr uint32_t kStop = UINT32_MAX;  // in `consumed_`: the caller has gone

    // The reading side.
    void run();
    bool read(Block& block);
    void close();

    // The caller's side.
    const Batch* search(Block& block);
    // The held line ends at `newline` in the block that begins at `begin`.
    void endHeldLine(const char* begin, const char* newline, bool tagged);
    void hold(Block& block);
    void keepSeam(const char* begin, const char* end);
    void endLine();

    const std::vector<Source> sources_;
    const size_t blockBytes_;

    // The reading side's place (the background thread's, else the caller's).
    size_t source_ = 0;
    int fd_ = -1;
    uint64_t offset_ = 0;

    // The caller's side. The line that began in earlier blocks of a file and has not ended yet:
    // its blocks (the first from `heldStart_` on), its length so far, whether the tag was seen
    // in it, and its last bytes, for a tag that begins in one block and ends in the next.
    Batch batch_;
    std::vector<Block> held_;
    size_t heldStart_ = 0;
    size_t heldBytes_ = 0;
    bool heldTagged_ = false;
    std::string seam_;
    std::unique_ptr<char[]> joined_;  // a held line with the tag, in one piece
    size_t joinedCapacity_ = 0;
    std::vector<std::unique_ptr<char[]>> spare_;  // blocks a long line gave back

    std::array<Block, kBlocks> ring_;
    uint32_t taken_ = 0;  // caller only: blocks searched
    // Blocks read and blocks given back, counted since the start; each side waits on the other's
    // count.
    std::atomic<uint32_t> produced_{0};
    std::atomic<uint32_t> consumed_{0};
    std::thread thread_;  // started by the constructor once every field exists
};

}  // namespace brimwell::usage
