#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace brimwell::usage {

// Reads a list of files, each from its own start offset to its end, so that the caller can work
// on the bytes already read while the next ones are being read on a thread of its own. The files
// are read in list order, each one read after read until a read fails or yields nothing, and
// every read asks for exactly `readBytes` bytes.
//
// The reads land in a few buffers of twice `readBytes`; a buffer is handed to the caller once it
// has no room left for another full read (or the list is done). One buffer thus holds the reads
// of many small files, and the two threads meet once every few megabytes rather than once per
// file. Memory stays at those few buffers, whatever the size of the files.
//
// Without the background thread, the same reads happen on the caller's thread, one buffer at a
// time, inside `next`: for little to read, starting a thread and waking the other side costs
// more than the overlap gains.
//
// A file that cannot be opened is skipped, like one that yields no bytes. One caller thread.
class ReadAhead {
public:
    struct Source {
        std::string path;
        uint64_t start = 0;  // the offset of the first byte to read
    };

    // Bytes read from one file, in file order. The reads of a file follow each other in the
    // pieces, across buffers, until the pieces of the next file begin.
    struct Piece {
        size_t source;    // index in the list
        uint64_t offset;  // the offset of `data[0]` in the file
        const char* data;
        size_t size;
    };

    // Starts reading, in the background if asked. Each piece's bytes are followed by at least
    // `padding` readable bytes.
    ReadAhead(std::vector<Source> sources, size_t readBytes, size_t padding, bool background);
    // Stops reading (at the latest when the reading thread next needs a buffer) and waits for it.
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The pieces of the next buffer, in order, waiting for it if needed; empty once everything has
    // been read. The pieces stay valid until the next call, which gives their buffer back.
    std::span<const Piece> next();

private:
    struct Buffer {
        std::unique_ptr<char[]> bytes;
        size_t fill = 0;
        std::vector<Piece> pieces;
    };
    static constexpr int kBuffers = 3;  // one being read into, one being parsed, one spare

    void run();
    void fill(Buffer& buffer);
    std::unique_ptr<Buffer> make() const;
    std::unique_ptr<Buffer> take();
    void hand(std::unique_ptr<Buffer> buffer);

    const std::vector<Source> sources_;
    const size_t readBytes_;
    const size_t capacity_;
    const size_t padding_;

    // The reading side's place (the background thread's, else the caller's).
    size_t source_ = 0;
    int fd_ = -1;
    uint64_t offset_ = 0;
    int made_ = 0;

    std::unique_ptr<Buffer> parsed_;  // caller only: the buffer last returned by `next`

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::unique_ptr<Buffer>> free_;
    std::deque<std::unique_ptr<Buffer>> filled_;
    bool finished_ = false;
    bool stopping_ = false;
    std::thread thread_;  // started by the constructor once every field exists
};

}  // namespace brimwell::usage
