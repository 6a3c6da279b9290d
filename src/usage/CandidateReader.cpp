#include "usage/CandidateReader.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "usage/EventSearch.h"
#include "usage/LineParser.h"

namespace brimwell::usage {
namespace {

constexpr std::string_view kTag = LineParser::usageTag;
static_assert(CandidateReader::padding >= LineParser::padding);

// How often a side that waits for the other checks again before it sleeps: a block takes tens of
// microseconds to read or search, and waking a sleeping thread for each would cost about as much.
constexpr int kSpins = 4000;

inline void pause() {
#if defined(__x86_64__)
    _mm_pause();
#endif
}

// Waits until `ready` holds for the value of `count`, and returns that value.
template <class Ready>
uint32_t await(const std::atomic<uint32_t>& count, Ready ready) {
    for (int i = 0;; ++i) {
        const uint32_t value = count.load(std::memory_order_acquire);
        if (ready(value)) return value;
        if (i < kSpins)
            pause();
        else
            count.wait(value, std::memory_order_acquire);
    }
}

}  // namespace

CandidateReader::CandidateReader(std::vector<Source> sources, size_t blockBytes, bool background)
    : sources_(std::move(sources)), blockBytes_(blockBytes) {
    if (background) thread_ = std::thread([this] { run(); });
}

CandidateReader::~CandidateReader() {
    if (thread_.joinable()) {
        consumed_.store(kStop, std::memory_order_release);
        consumed_.notify_one();
        thread_.join();
    }
    close();
}

const CandidateReader::Batch* CandidateReader::next() {
    if (!thread_.joinable()) {
        if (read(ring_[0])) return search(ring_[0]);
        endLine();
        return nullptr;
    }
    if (taken_ != 0) {
        consumed_.store(taken_, std::memory_order_release);
        consumed_.notify_one();
    }
    const uint32_t produced =
        await(produced_, [this](uint32_t value) { return value != taken_; });
    if (produced == (taken_ | kDone)) {
        endLine();
        return nullptr;
    }
    return search(ring_[taken_++ % kBlocks]);
}

void CandidateReader::run() {
    pthread_setname_np(pthread_self(), "brimwell.read");
    for (uint32_t index = 0;; ++index) {
        const uint32_t consumed = await(consumed_, [index](uint32_t value) {
            return value == kStop || index - value < kBlocks;
        });
        if (consumed == kStop) return;
        if (!read(ring_[index % kBlocks])) break;
        produced_.store(index + 1, std::memory_order_release);
        produced_.notify_one();
    }
    produced_.fetch_or(kDone, std::memory_order_release);
    produced_.notify_one();
}

bool CandidateReader::read(Block& block) {
    while (source_ < sources_.size()) {
        if (fd_ < 0) {
            fd_ = ::open(sources_[source_].path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
            if (fd_ < 0) {
                ++source_;
                continue;
            }
            offset_ = sources_[source_].start;
            ::lseek(fd_, static_cast<off_t>(offset_), SEEK_SET);
        }
        if (!block.bytes) block.bytes = std::make_unique_for_overwrite<char[]>(blockBytes_ + padding);
        ssize_t got;
        do {
            got = ::read(fd_, block.bytes.get(), blockBytes_);
        } while (got < 0 && errno == EINTR);
        if (got <= 0) {
            close();
            ++source_;
            continue;
        }
        block.size = static_cast<size_t>(got);
        block.source = source_;
        block.offset = offset_;
        offset_ += block.size;
        return true;
    }
    return false;
}

void CandidateReader::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

const CandidateReader::Batch* CandidateReader::search(Block& block) {
    batch_.lines.clear();
    batch_.source = block.source;
    // A line still held from another file never ended: it waits for a later scan.
    if (!held_.empty() && held_.front().source != block.source) endLine();

    const char* const begin = block.bytes.get();
    const char* const end = begin + block.size;
    const char* start = begin;  // of the line the search is in
    bool tagged = false;        // whether that line holds the tag
    if (!held_.empty()) {
        tagged = heldTagged_;
        if (!tagged) {
            // The tag may begin in the held bytes and end in these.
            std::string seam = seam_;
            seam.append(begin, std::min(kTag.size() - 1, block.size));
            tagged = seam.find(kTag) != std::string::npos;
        }
    }
    // Lines without the tag are passed over at the speed of the search; only a line with the
    // tag is cut out.
    const char* p = begin;
    for (;;) {
        const char* newline;
        if (tagged) {
            newline = static_cast<const char*>(std::memchr(p, '\n', end - p));
        } else {
            const char* event = EventSearch::next(p, end);
            if (event && *event != '\n') {
                tagged = true;
                p = event + kTag.size();
                continue;
            }
            newline = event;
        }
        if (!newline) break;
        if (!held_.empty())
            endHeldLine(start, newline, tagged);
        else if (tagged && static_cast<size_t>(newline - start) >= minLine)
            batch_.lines.emplace_back(start, static_cast<size_t>(newline - start));
        start = p = newline + 1;
        tagged = false;
    }
    if (!held_.empty()) {
        // The held line goes on past this block too.
        batch_.end = held_.front().offset + heldStart_;
        heldBytes_ += block.size;
        heldTagged_ = tagged;
        keepSeam(begin, end);
        hold(block);
        return &batch_;
    }
    batch_.end = block.offset + static_cast<uint64_t>(start - begin);
    if (start < end) {
        // The block's last line goes on in the next block.
        heldStart_ = static_cast<size_t>(start - begin);
        heldBytes_ = static_cast<size_t>(end - start);
        heldTagged_ = tagged;
        keepSeam(start, end);
        hold(block);
    }
    return &batch_;
}

void CandidateReader::endHeldLine(const char* begin, const char* newline, bool tagged) {
    const size_t size = heldBytes_ + static_cast<size_t>(newline - begin);
    if (tagged && size >= minLine) {
        if (joinedCapacity_ < size) {
            joined_ = std::make_unique_for_overwrite<char[]>(size + padding);
            joinedCapacity_ = size;
        }
        char* to = joined_.get();
        const auto put = [&to](const char* from, size_t bytes) {
            std::memcpy(to, from, bytes);
            to += bytes;
        };
        put(held_.front().bytes.get() + heldStart_, held_.front().size - heldStart_);
        for (size_t i = 1; i < held_.size(); ++i) put(held_[i].bytes.get(), held_[i].size);
        put(begin, static_cast<size_t>(newline - begin));
        batch_.lines.emplace_back(joined_.get(), size);
    }
    endLine();
}

void CandidateReader::hold(Block& block) {
    // The block's lines handed over stay readable: a held block is given back only once its line
    // ends, in a later call. The ring gets a spare block in its place.
    held_.push_back(std::move(block));
    if (!spare_.empty()) {
        block.bytes = std::move(spare_.back());
        spare_.pop_back();
    }
}

void CandidateReader::keepSeam(const char* begin, const char* end) {
    // Only the last bytes can hold the start of a tag that ends in the next block.
    const size_t keep = kTag.size() - 1;
    seam_.append(static_cast<size_t>(end - begin) > keep ? end - keep : begin, end);
    if (seam_.size() > keep) seam_.erase(0, seam_.size() - keep);
}

void CandidateReader::endLine() {
    // The blocks stay for the next long line: memory stays at the longest line of the scan.
    for (Block& block : held_) spare_.push_back(std::move(block.bytes));
    held_.clear();
    heldBytes_ = 0;
    heldTagged_ = false;
    seam_.clear();
}

}  // namespace brimwell::usage
