/*
 * Fills buffers with consecutive reads of the listed files, either inside next on the caller's
 * thread or on a background thread. The two threads trade buffers through free_ and filled_ under
 * one mutex. The reader takes a free or new buffer, fills it and hands it over, while next gives
 * its previous buffer back before waiting for a filled one. finished_ ends the caller's wait;
 * stopping_ ends the reader's.
 */
#include "usage/ReadAhead.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>

namespace brimwell::usage {

ReadAhead::ReadAhead(std::vector<Source> sources, size_t readBytes, size_t padding, bool background)
    : sources_(std::move(sources)),
      readBytes_(readBytes),
      capacity_(2 * readBytes),
      padding_(padding) {
    // The thread starts only after every field is set, because run reads them at once.
    if (background) thread_ = std::thread([this] { run(); });
}

ReadAhead::~ReadAhead() {
    if (thread_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    if (fd_ >= 0) ::close(fd_);
}

std::span<const ReadAhead::Piece> ReadAhead::next() {
    // The last buffer is emptied before it is reused or given back, so its pieces are no longer
    // valid.
    if (parsed_) {
        parsed_->fill = 0;
        parsed_->pieces.clear();
    }
    if (!thread_.joinable()) {
        if (!parsed_) parsed_ = make();
        fill(*parsed_);
        return parsed_->pieces;
    }
    std::unique_lock lock(mutex_);
    // Giving the previous buffer back can wake a reader that is waiting in take.
    if (parsed_) {
        free_.push_back(std::move(parsed_));
        changed_.notify_all();
    }
    changed_.wait(lock, [this] { return !filled_.empty() || finished_; });
    // Nothing is filled and finished_ is set, so every source has been read and the empty span
    // ends the caller's loop.
    if (filled_.empty()) return {};
    parsed_ = std::move(filled_.front());
    filled_.pop_front();
    return parsed_->pieces;
}

void ReadAhead::run() {
    pthread_setname_np(pthread_self(), "brimwell.read");
    while (std::unique_ptr<Buffer> buffer = take()) {
        fill(*buffer);
        if (!buffer->pieces.empty()) hand(std::move(buffer));
        // Stops once every source is done instead of taking a buffer that would stay empty.
        if (source_ == sources_.size()) break;
    }
    std::lock_guard lock(mutex_);
    finished_ = true;
    changed_.notify_all();
}

void ReadAhead::fill(Buffer& buffer) {
    // A further read must fit whole: with readBytes at 4 MiB and a capacity of 8 MiB, two full
    // reads fill the buffer, and fill never passes capacity.
    while (source_ < sources_.size() && buffer.fill + readBytes_ <= capacity_) {
        if (fd_ < 0) {
            // O_NONBLOCK keeps open from waiting on a special file such as a FIFO.
            fd_ = ::open(sources_[source_].path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
            if (fd_ < 0) {
                ++source_;
                continue;
            }
            offset_ = sources_[source_].start;
            ::lseek(fd_, static_cast<off_t>(offset_), SEEK_SET);
        }
        char* const at = buffer.bytes.get() + buffer.fill;
        ssize_t got;
        do {
            got = ::read(fd_, at, readBytes_);
        } while (got < 0 && errno == EINTR);
        // End of file and a read error both end this source; bytes already read stay in the
        // buffer.
        if (got <= 0) {
            ::close(fd_);
            fd_ = -1;
            ++source_;
            continue;
        }
        const auto size = static_cast<size_t>(got);
        // A read that goes on from the last one of the same file extends its piece.
        if (!buffer.pieces.empty() && buffer.pieces.back().source == source_)
            buffer.pieces.back().size += size;
        else
            buffer.pieces.push_back({source_, offset_, at, size});
        buffer.fill += size;
        offset_ += size;
    }
}

std::unique_ptr<ReadAhead::Buffer> ReadAhead::make() const {
    auto buffer = std::make_unique<Buffer>();
    buffer->bytes = std::make_unique_for_overwrite<char[]>(capacity_ + padding_);
    return buffer;
}

std::unique_ptr<ReadAhead::Buffer> ReadAhead::take() {
    std::unique_lock lock(mutex_);
    // A buffer is made only when fewer than kBuffers exist, so at most three buffers are ever
    // made.
    changed_.wait(lock, [this] { return stopping_ || !free_.empty() || made_ < kBuffers; });
    if (stopping_) return nullptr;
    if (!free_.empty()) {
        std::unique_ptr<Buffer> buffer = std::move(free_.back());
        free_.pop_back();
        return buffer;
    }
    lock.unlock();
    ++made_;  // buffers are made only as needed: a small scan fills one
    return make();
}

void ReadAhead::hand(std::unique_ptr<Buffer> buffer) {
    std::lock_guard lock(mutex_);
    filled_.push_back(std::move(buffer));
    changed_.notify_all();
}

}  // namespace brimwell::usage
