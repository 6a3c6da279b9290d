#include "usage/ReadAhead.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>

namespace brimwell::usage {

ReadAhead::ReadAhead(std::vector<Source> sources, size_t readBytes, size_t padding)
    : sources_(std::move(sources)),
      readBytes_(readBytes),
      capacity_(2 * readBytes),
      padding_(padding),
      thread_([this] { run(); }) {
}

ReadAhead::~ReadAhead() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

std::span<const ReadAhead::Piece> ReadAhead::next() {
    std::unique_lock lock(mutex_);
    if (parsed_) {
        parsed_->fill = 0;
        parsed_->pieces.clear();
        free_.push_back(std::move(parsed_));
        changed_.notify_all();
    }
    changed_.wait(lock, [this] { return !filled_.empty() || finished_; });
    if (filled_.empty()) return {};
    parsed_ = std::move(filled_.front());
    filled_.pop_front();
    return parsed_->pieces;
}

void ReadAhead::run() {
    pthread_setname_np(pthread_self(), "brimwell.read");
    readAll();
    std::lock_guard lock(mutex_);
    finished_ = true;
    changed_.notify_all();
}

void ReadAhead::readAll() {
    std::unique_ptr<Buffer> buffer;
    for (size_t i = 0; i < sources_.size(); ++i) {
        const int fd = ::open(sources_[i].path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) continue;
        ::lseek(fd, static_cast<off_t>(sources_[i].start), SEEK_SET);
        uint64_t offset = sources_[i].start;
        for (;;) {
            if (!buffer || buffer->fill + readBytes_ > capacity_) {
                if (buffer) hand(std::move(buffer));
                buffer = take();
                if (!buffer) {
                    ::close(fd);
                    return;
                }
            }
            char* const at = buffer->bytes.get() + buffer->fill;
            ssize_t got;
            do {
                got = ::read(fd, at, readBytes_);
            } while (got < 0 && errno == EINTR);
            if (got <= 0) break;

            const auto size = static_cast<size_t>(got);
            std::vector<Piece>& pieces = buffer->pieces;
            // A read that goes on from the last one of the same file extends its piece.
            if (!pieces.empty() && pieces.back().source == i)
                pieces.back().size += size;
            else
                pieces.push_back({i, offset, at, size});
            buffer->fill += size;
            offset += size;
        }
        ::close(fd);
    }
    if (buffer && !buffer->pieces.empty()) hand(std::move(buffer));
}

std::unique_ptr<ReadAhead::Buffer> ReadAhead::take() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return stopping_ || !free_.empty() || made_ < kBuffers; });
    if (stopping_) return nullptr;
    if (!free_.empty()) {
        std::unique_ptr<Buffer> buffer = std::move(free_.back());
        free_.pop_back();
        return buffer;
    }
    lock.unlock();
    ++made_;  // buffers are made only as needed: a small scan fills one
    auto buffer = std::make_unique<Buffer>();
    buffer->bytes = std::make_unique_for_overwrite<char[]>(capacity_ + padding_);
    return buffer;
}

void ReadAhead::hand(std::unique_ptr<Buffer> buffer) {
    std::lock_guard lock(mutex_);
    filled_.push_back(std::move(buffer));
    changed_.notify_all();
}

}  // namespace brimwell::usage
