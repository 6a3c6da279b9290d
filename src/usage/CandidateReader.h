#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace brimwell::usage {

// Reads a list of log files, each from its own start offset to its end, and hands over their
// candidate lines: the complete lines (those ended by a newline) that are at least `minLine`
// bytes long and contain the usage tag. Every other line is passed over unparsed and uncopied.
// The bytes after a file's last newline are never handed over: that line is not finished yet.
//
// Each read lands in one small block, searched for newlines and the tag right away, while the
// bytes are still in the processor's cache, and then read into again, like `cat`'s buffer: with
// blocks of many megabytes, or blocks handed to another thread, every byte would travel through
// the memory system twice more. A line longer than a block keeps its blocks until it ends. The
// candidate lines are copied out into batches, which is all the caller sees. Memory thus stays at
// a few batches plus the longest line.
//
// In the background, reading and the search run on a thread of their own, so that the caller
// can parse the lines of one batch while the next one is found; otherwise they run inside `next`:
// for little to read, starting a thread and waking the other side costs more than the overlap
// gains.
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

    // What one stretch of reading found, in file order.
    struct Batch {
        std::vector<std::string_view> lines;  // without their newline
        // For each file read on in this stretch: the offset after its last newline so far.
        std::vector<std::pair<size_t, uint64_t>> ends;  // (index in the list, offset)

    private:
        friend class CandidateReader;
        void clear();
        void add(const char* bytes, size_t size);
        void append(const char* bytes, size_t size);  // to the line added last
        void end(size_t source, uint64_t offset);
        void seal();

        std::unique_ptr<char[]> arena_;  // the lines one after the other, then the padding
        size_t capacity_ = 0;            // without the padding
        size_t used_ = 0;
        std::vector<std::pair<size_t, size_t>> spans_;  // (start, size) in the arena
    };

    // Starts reading, in the background if asked, in reads of `blockBytes`.
    CandidateReader(std::vector<Source> sources, size_t blockBytes, bool background);
    // Stops reading (at the latest once the reading side has filled the batch it is filling) and
    // waits for it.
    ~CandidateReader();
    CandidateReader(const CandidateReader&) = delete;
    CandidateReader& operator=(const CandidateReader&) = delete;

    // The next batch, waiting for it if needed; nullptr once everything has been read. The batch
    // stays valid until the next call, which gives it back.
    const Batch* next();

private:
    struct Block {
        std::unique_ptr<char[]> bytes;
        size_t size = 0;
    };
    static constexpr uint32_t kBatches = 4;        // ring of batches, a power of two
    static constexpr uint32_t kDone = 1u << 31;    // in `produced_`: the reading has ended
    static constexpr uint32_t kStop = UINT32_MAX;  // in `consumed_`: the caller has gone

    void run();
    void fill(Batch& batch);
    void search(Batch& batch);
    void hold();
    void keepSeam(const char* begin, const char* end);
    void endLine();
    void close();

    const std::vector<Source> sources_;
    const size_t blockBytes_;

    // The reading side (the background thread, else the caller).
    size_t source_ = 0;
    int fd_ = -1;
    uint64_t offset_ = 0;  // of the block being searched, in its file
    Block block_;          // the block read into
    // The line that began in earlier blocks of the file and has not ended yet: its blocks (the
    // first from `heldStart_` on), its length so far, whether the tag was seen in it, and its
    // last bytes, for a tag that begins in one block and ends in the next.
    std::vector<Block> held_;
    size_t heldStart_ = 0;
    size_t heldBytes_ = 0;
    bool heldTagged_ = false;
    std::string seam_;
    std::vector<std::unique_ptr<char[]>> spare_;  // blocks a long line gave back

    std::array<Batch, kBatches> ring_;
    uint32_t taken_ = 0;  // caller only: batches returned by `next`
    // Batches filled and batches given back, counted since the start; each side waits on the
    // other's count.
    std::atomic<uint32_t> produced_{0};
    std::atomic<uint32_t> consumed_{0};
    std::thread thread_;  // started by the constructor once every field exists
};

}  // namespace brimwell::usage
