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

// A batch's lines that took more than this (one line of many megabytes) are not kept around.
constexpr size_t kKeptArena = 4u << 20;

// How often a side that waits for the other checks again before it sleeps: a batch takes a few
// hundred microseconds to fill or parse, and a sleeping thread takes tens of microseconds to wake.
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

void CandidateReader::Batch::clear() {
    lines.clear();
    ends.clear();
    spans_.clear();
    used_ = 0;
    if (capacity_ > kKeptArena) {
        arena_.reset();
        capacity_ = 0;
    }
}

void CandidateReader::Batch::add(const char* bytes, size_t size) {
    spans_.push_back({used_, 0});
    append(bytes, size);
}

void CandidateReader::Batch::append(const char* bytes, size_t size) {
    if (used_ + size > capacity_) {
        // Doubling keeps a line of many blocks from being copied once per block.
        const size_t capacity = std::max({used_ + size, capacity_ * 2, size_t{64} << 10});
        auto bigger = std::make_unique_for_overwrite<char[]>(capacity + padding);
        if (used_ != 0) std::memcpy(bigger.get(), arena_.get(), used_);
        arena_ = std::move(bigger);
        capacity_ = capacity;
    }
    std::memcpy(arena_.get() + used_, bytes, size);
    used_ += size;
    spans_.back().second += size;
}

void CandidateReader::Batch::end(size_t source, uint64_t offset) {
    if (!ends.empty() && ends.back().first == source)
        ends.back().second = offset;
    else
        ends.push_back({source, offset});
}

void CandidateReader::Batch::seal() {
    for (const auto& [start, size] : spans_) lines.emplace_back(arena_.get() + start, size);
}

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
        if (source_ == sources_.size()) return nullptr;
        fill(ring_[0]);
        return &ring_[0];
    }
    if (taken_ != 0) {
        consumed_.store(taken_, std::memory_order_release);
        consumed_.notify_one();
    }
    const uint32_t produced =
        await(produced_, [this](uint32_t value) { return value != taken_; });
    if (produced == (taken_ | kDone)) return nullptr;
    return &ring_[taken_++ % kBatches];
}

void CandidateReader::run() {
    pthread_setname_np(pthread_self(), "brimwell.read");
    for (uint32_t index = 0; source_ < sources_.size(); ++index) {
        const uint32_t consumed = await(consumed_, [index](uint32_t value) {
            return value == kStop || index - value < kBatches;
        });
        if (consumed == kStop) return;
        fill(ring_[index % kBatches]);
        produced_.store(index + 1, std::memory_order_release);
        produced_.notify_one();
    }
    produced_.fetch_or(kDone, std::memory_order_release);
    produced_.notify_one();
}

void CandidateReader::fill(Batch& batch) {
    batch.clear();
    // A batch goes over once its lines fill about two blocks, so that the two sides meet a few
    // times per megabyte of lines rather than once per line.
    while (source_ < sources_.size() && batch.used_ < 2 * blockBytes_) {
        if (fd_ < 0) {
            fd_ = ::open(sources_[source_].path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
            if (fd_ < 0) {
                ++source_;
                continue;
            }
            offset_ = sources_[source_].start;
            ::lseek(fd_, static_cast<off_t>(offset_), SEEK_SET);
        }
        if (!block_.bytes) {
            if (spare_.empty()) {
                block_.bytes = std::make_unique_for_overwrite<char[]>(blockBytes_);
            } else {
                block_.bytes = std::move(spare_.back());
                spare_.pop_back();
            }
        }
        ssize_t got;
        do {
            got = ::read(fd_, block_.bytes.get(), blockBytes_);
        } while (got < 0 && errno == EINTR);
        if (got <= 0) {
            endLine();  // the file's last line is not finished: it waits for a later scan
            close();
            ++source_;
            continue;
        }
        block_.size = static_cast<size_t>(got);
        search(batch);
        offset_ += static_cast<uint64_t>(got);
    }
    batch.seal();
}

void CandidateReader::search(Batch& batch) {
    const char* const begin = block_.bytes.get();
    const char* const end = begin + block_.size;
    const char* start = begin;  // of the line the search is in
    bool tagged = false;        // whether that line holds the tag
    if (!held_.empty()) {
        tagged = heldTagged_;
        if (!tagged) {
            // The tag may begin in the held bytes and end in these.
            std::string seam = seam_;
            seam.append(begin, std::min(kTag.size() - 1, block_.size));
            tagged = seam.find(kTag) != std::string::npos;
        }
    }
    // Lines without the tag are passed over at the speed of the search; only a line with the
    // tag is copied out.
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
        const auto size = static_cast<size_t>(newline - start);
        if (!held_.empty()) {
            // The held line ends here.
            if (tagged && heldBytes_ + size >= minLine) {
                batch.add(held_.front().bytes.get() + heldStart_, held_.front().size - heldStart_);
                for (size_t i = 1; i < held_.size(); ++i)
                    batch.append(held_[i].bytes.get(), held_[i].size);
                batch.append(start, size);
            }
            endLine();
        } else if (tagged && size >= minLine) {
            batch.add(start, size);
        }
        start = p = newline + 1;
        tagged = false;
    }
    if (!held_.empty()) {
        // The held line goes on past this block too.
        heldBytes_ += block_.size;
        heldTagged_ = tagged;
        keepSeam(begin, end);
        hold();
        return;
    }
    batch.end(source_, offset_ + static_cast<uint64_t>(start - begin));
    if (start < end) {
        // The block's last line goes on in the next block.
        heldStart_ = static_cast<size_t>(start - begin);
        heldBytes_ = static_cast<size_t>(end - start);
        heldTagged_ = tagged;
        keepSeam(start, end);
        hold();
    }
}

void CandidateReader::hold() {
    held_.push_back(std::move(block_));
    block_ = Block();  // the next read takes a spare block or a new one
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

void CandidateReader::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace brimwell::usage
