#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace brimwell::usage {

// Reads a list of log files, each from its own start offset to its end, and hands over their
// candidate lines: the complete lines (those ended by a newline) that are at least `minLine`
// bytes long and contain the usage tag, in file order. Every other line is passed over unparsed
// and uncopied. The bytes after a file's last newline are never handed over: that line is not
// finished yet.
//
// Each read lands in one small block, searched for newlines and the tag right away, while the
// bytes are still in the processor's cache, and then read into again, like `cat`'s buffer: with
// blocks of many megabytes, or blocks handed to another thread, every byte would travel through
// the memory system twice more. A line longer than a block keeps its blocks until it ends. The
// candidate lines are copied out into batches, which is all the caller sees. Memory thus stays at
// a few batches plus the longest line.
//
// In the background, a thread of its own reads files while the caller parses the lines found;
// whenever the caller has nothing to parse, it reads files itself. Each takes the next file not
// yet taken, and the batches are handed over in file order. Without the background thread, the
// caller reads every file: for little to read, starting a thread and waking the other side costs
// more than the overlap gains.
//
// A file that cannot be opened is skipped, like one that yields no bytes, and a read that fails
// ends its file. One caller thread.
class CandidateReader {
    class Lane;

public:
    static constexpr size_t minLine = 41;  // shorter lines cannot hold a reply
    static constexpr size_t padding = 64;  // readable bytes after every handed-over line
    // The bytes a fingerprint hashes at each of its two places.
    static constexpr size_t fingerprintBytes = 4096;

    // Tells a file that was written again from one that was only added to: a hash of its
    // first bytes and of the bytes just before `offset` (`fingerprintBytes` of each, fewer when
    // the offset is smaller), read from `fd`. A file that holds fewer than `offset` bytes gets a
    // fingerprint of its own.
    static uint64_t fingerprint(int fd, uint64_t offset);

    struct Source {
        std::string path;
        // The offset of the first byte to read, and the fingerprint the file had there: when
        // the file no longer has it (it was written again since), it is read from its start.
        uint64_t start = 0;
        uint64_t fingerprint = 0;
    };

    // How far a file was read.
    struct End {
        size_t source;    // its index in the list
        uint64_t offset;  // after its last newline so far
        // Once the file has been read to its end: its fingerprint at `offset`.
        std::optional<uint64_t> fingerprint;
    };

    // What one stretch of reading found in files that follow each other in the list.
    struct Batch {
        std::vector<std::string_view> lines;  // without their newline, in file order
        std::vector<size_t> sources;          // the index of each line's file in the list
        std::vector<End> ends;                // one for each file read on in this stretch

    private:
        friend class Lane;
        friend class CandidateReader;
        void clear();
        void add(size_t source, const char* bytes, size_t size);
        void append(const char* bytes, size_t size);  // to the line added last
        void end(size_t source, uint64_t offset, std::optional<uint64_t> fingerprint = {});
        void seal();

        size_t first_ = 0;               // the index of the stretch's first file
        std::unique_ptr<char[]> arena_;  // the lines one after the other, then the padding
        size_t capacity_ = 0;            // without the padding
        size_t used_ = 0;
        std::vector<std::pair<size_t, size_t>> spans_;  // (start, size) in the arena
    };

    // Starts reading, in the background if asked, in reads of `blockBytes`.
    CandidateReader(std::vector<Source> sources, size_t blockBytes, bool background);
    // Stops reading (at the latest once the reading thread has filled the batch it is filling)
    // and waits for it.
    ~CandidateReader();
    CandidateReader(const CandidateReader&) = delete;
    CandidateReader& operator=(const CandidateReader&) = delete;

    // The next batch, waiting for it if needed; nullptr once everything has been read. The batch
    // stays valid until the next call, which gives it back.
    const Batch* next();

    // The bytes read from the files, once `next` has given nullptr.
    uint64_t bytesRead() const;
    const std::vector<Source>& sources() const { return sources_; }

private:
    void run();
    const Batch* take(Lane& lane);

    const std::vector<Source> sources_;
    std::atomic<size_t> claims_{0};  // the files taken by either side, counted
    std::unique_ptr<Lane> own_;      // the caller's reading
    std::unique_ptr<Lane> ahead_;    // the background thread's, when there is one
    Lane* last_ = nullptr;           // whose batch `next` returned last
    std::thread thread_;             // started by the constructor once every field exists
};

}  // namespace brimwell::usage
