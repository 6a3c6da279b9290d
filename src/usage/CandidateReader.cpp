#include "usage/CandidateReader.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string_view>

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

constexpr uint32_t kBatches = 4;          // batches a side fills ahead, a power of two
constexpr uint32_t kDone = 1u << 31;      // in a lane's state: the lane has finished
constexpr uint32_t kStop = UINT32_MAX;    // in a lane's `consumed`: the caller has gone
constexpr uint64_t kNoFile = UINT32_MAX;  // in a lane's state: no file is left for it
constexpr size_t kNone = static_cast<size_t>(-1);

struct Block {
    std::unique_ptr<char[]> bytes;
    size_t size = 0;
};

// How often a side that waits for the other checks again before it sleeps: a batch takes a few
// hundred microseconds to fill or parse, and a sleeping thread takes tens of microseconds to wake.
constexpr int kSpins = 4000;

inline void pause() {
#if defined(__x86_64__)
    _mm_pause();
#endif
}

}  // namespace

void CandidateReader::Batch::clear() {
    lines.clear();
    sources.clear();
    ends.clear();
    spans_.clear();
    used_ = 0;
    if (capacity_ > kKeptArena) {
        arena_.reset();
        capacity_ = 0;
    }
}

void CandidateReader::Batch::add(size_t source, const char* bytes, size_t size) {
    spans_.push_back({used_, 0});
    sources.push_back(source);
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

void CandidateReader::Batch::end(size_t source, uint64_t offset,
                                 std::optional<uint64_t> fingerprint) {
    if (!ends.empty() && ends.back().source == source)
        ends.back() = {source, offset, fingerprint};
    else
        ends.push_back({source, offset, fingerprint});
}

void CandidateReader::Batch::seal() {
    for (const auto& [start, size] : spans_) lines.emplace_back(arena_.get() + start, size);
}

// One side's reading: the files it took, its place in the current one, its block and its
// held line, and the batches it filled and the caller has not taken yet.
class CandidateReader::Lane {
public:
    Lane(const std::vector<Source>& sources, std::atomic<size_t>& claims, size_t blockBytes)
        : sources_(sources), claims_(claims), blockBytes_(blockBytes) {}
    ~Lane() { close(); }
    Lane(const Lane&) = delete;
    Lane& operator=(const Lane&) = delete;

    // Fills the next batch of the ring with what the reading finds next: from the file being
    // read on, then in the files taken one after another, until the lines fill about two blocks,
    // the next file taken does not follow the last one (the other side took the files between),
    // or no file is left. Returns the batch's first file, or `kNone`, with nothing filled, once
    // no file is left.
    size_t fill();
    bool finished() const { return finished_; }
    // The first file of the next batch, when it is known already: the file being read on, or
    // the one taken for it.
    size_t upcoming() const { return fd_ >= 0 ? source_ : pending_; }

    // Makes the batches filled so far known to the caller, with a file no later batch starts
    // before, or with the lane's end.
    void publish(size_t floor);
    void publishEnd();

    std::array<Batch, kBatches> ring;
    uint64_t bytesRead = 0;
    uint32_t filled = 0;  // by the lane's side
    uint32_t taken = 0;   // by the caller
    // For a lane on a thread of its own. The state holds the batches filled (with `kDone` once
    // the lane has finished) and, in its upper half, a file no later batch starts before.
    std::atomic<uint64_t> state{0};
    std::atomic<uint32_t> consumed{0};

    // Stores `value` into `count` (the state or `consumed`) and wakes the other side.
    template <class T>
    void set(std::atomic<T>& count, T value);
    // Waits until `ready` holds for the value of `count`, and returns that value.
    template <class T, class Ready>
    T await(const std::atomic<T>& count, Ready ready);

private:
    bool open(Batch& batch);
    void search(Batch& batch);
    void hold();
    void keepSeam(const char* begin, const char* end);
    void endLine();
    void close();

    const std::vector<Source>& sources_;
    std::atomic<size_t>& claims_;
    const size_t blockBytes_;

    size_t source_ = kNone;   // the file being read
    size_t pending_ = kNone;  // a file taken for the next batch
    bool finished_ = false;   // no file is left to take
    int fd_ = -1;
    uint64_t offset_ = 0;  // of the block being searched, in its file
    uint64_t end_ = 0;     // after the file's last newline so far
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

    // A side that found nothing to do sleeps on `changed_`; the other side changes the state or
    // `consumed` under `mutex_`, so that the change cannot slip between the sleeper's last look
    // and its sleep.
    std::mutex mutex_;
    std::condition_variable changed_;
};

template <class T>
void CandidateReader::Lane::set(std::atomic<T>& count, T value) {
    {
        std::lock_guard lock(mutex_);
        count.store(value, std::memory_order_release);
    }
    changed_.notify_all();  // either side may sleep on the lane
}

template <class T, class Ready>
T CandidateReader::Lane::await(const std::atomic<T>& count, Ready ready) {
    for (int i = 0; i < kSpins; ++i) {
        const T value = count.load(std::memory_order_acquire);
        if (ready(value)) return value;
        pause();
    }
    std::unique_lock lock(mutex_);
    T value;
    changed_.wait(lock, [&] { return ready(value = count.load(std::memory_order_acquire)); });
    return value;
}

CandidateReader::CandidateReader(std::vector<Source> sources, size_t blockBytes, bool background)
    : sources_(std::move(sources)), own_(std::make_unique<Lane>(sources_, claims_, blockBytes)) {
    if (background) {
        ahead_ = std::make_unique<Lane>(sources_, claims_, blockBytes);
        thread_ = std::thread([this] { run(); });
    }
}

CandidateReader::~CandidateReader() {
    if (thread_.joinable()) {
        ahead_->set(ahead_->consumed, kStop);
        thread_.join();
    }
}

uint64_t CandidateReader::fingerprint(int fd, uint64_t offset) {
    char bytes[fingerprintBytes] = {};
    const auto hash = [&](uint64_t from, size_t size) {
        size_t got = 0;
        while (got < size) {
            const ssize_t n = ::pread(fd, bytes + got, size - got, static_cast<off_t>(from + got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;  // fewer bytes than before: the hash tells
            got += static_cast<size_t>(n);
        }
        return std::hash<std::string_view>()({bytes, got});
    };
    const uint64_t head = hash(0, static_cast<size_t>(std::min<uint64_t>(offset, sizeof bytes)));
    if (offset <= sizeof bytes) return head;
    return head * 0x9e3779b97f4a7c15ull ^ hash(offset - sizeof bytes, sizeof bytes);
}

const CandidateReader::Batch* CandidateReader::next() {
    if (last_ && last_ == ahead_.get()) {
        ahead_->set(ahead_->consumed, ahead_->taken);
    }
    last_ = nullptr;
    for (;;) {
        // The thread's next batch, or the file it may still start one with.
        uint64_t state = 0;
        size_t aheadFirst = kNone;
        bool aheadReady = false, aheadOpen = false;
        if (ahead_) {
            state = ahead_->state.load(std::memory_order_acquire);
            if ((static_cast<uint32_t>(state) & ~kDone) != ahead_->taken) {
                aheadReady = true;
                aheadFirst = ahead_->ring[ahead_->taken % kBatches].first_;
            } else if ((state & kDone) == 0) {
                aheadOpen = true;
                aheadFirst = static_cast<size_t>(state >> 32);
            }
        }
        // The caller's own next batch, or the file it will start one with.
        const bool ownReady = own_->filled != own_->taken;
        const size_t ownFirst =
            ownReady ? own_->ring[own_->taken % kBatches].first_ : own_->upcoming();
        if (ownReady && ownFirst < aheadFirst) return take(*own_);
        if (aheadReady && aheadFirst < ownFirst) return take(*ahead_);
        // Nothing can go next yet: read on meanwhile, if there is room.
        if (!own_->finished() && own_->filled - own_->taken < kBatches) {
            own_->fill();
            continue;
        }
        if (!aheadOpen) return nullptr;  // everything has been handed over
        ahead_->await(ahead_->state, [state](uint64_t value) { return value != state; });
    }
}

uint64_t CandidateReader::bytesRead() const {
    return own_->bytesRead + (ahead_ ? ahead_->bytesRead : 0);
}

const CandidateReader::Batch* CandidateReader::take(Lane& lane) {
    last_ = &lane;
    return &lane.ring[lane.taken++ % kBatches];
}

void CandidateReader::run() {
    pthread_setname_np(pthread_self(), "brimwell.read");
    Lane& lane = *ahead_;
    for (;;) {
        const uint32_t consumed = lane.await(lane.consumed, [&lane](uint32_t value) {
            return value == kStop || lane.filled - value < kBatches;
        });
        if (consumed == kStop) return;
        const size_t first = lane.fill();
        if (first == kNone) break;
        lane.publish(first);  // no later batch starts before the first file of this one
    }
    lane.publishEnd();
}

void CandidateReader::Lane::publish(size_t floor) {
    // Nobody waits on the caller's own lane, whose state thus goes unread.
    set(state, std::min<uint64_t>(floor, kNoFile - 1) << 32 | filled);
}

void CandidateReader::Lane::publishEnd() {
    set(state, kNoFile << 32 | filled | kDone);
}

size_t CandidateReader::Lane::fill() {
    Batch& batch = ring[filled % kBatches];
    batch.clear();
    batch.first_ = fd_ >= 0 ? source_ : kNone;
    // A batch goes over once its lines fill about two blocks, so that the two sides meet a few
    // times per megabyte of lines rather than once per line.
    while (batch.used_ < 2 * blockBytes_) {
        if (fd_ < 0 && !open(batch)) break;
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
            // The fingerprint at the end lets the next scan tell whether the file was only
            // added to. Its last line is not finished: it waits for a later scan.
            batch.end(source_, end_, fingerprint(fd_, end_));
            endLine();
            close();
            continue;
        }
        block_.size = static_cast<size_t>(got);
        bytesRead += block_.size;
        search(batch);
        offset_ += static_cast<uint64_t>(got);
    }
    if (batch.first_ == kNone) return kNone;
    batch.seal();
    ++filled;
    return batch.first_;
}

bool CandidateReader::Lane::open(Batch& batch) {
    for (;;) {
        if (finished_) return false;
        size_t claim = std::exchange(pending_, kNone);
        if (claim == kNone) claim = claims_.fetch_add(1, std::memory_order_relaxed);
        if (claim >= sources_.size()) {
            finished_ = true;
            return false;
        }
        if (batch.first_ == kNone) {
            batch.first_ = claim;
            // The batches filled before start earlier: the caller may learn that no later one
            // starts before this file.
            publish(claim);
        } else if (claim != source_ + 1) {
            // The other side took the files between: they must be handed over in between.
            pending_ = claim;
            return false;
        }
        source_ = claim;
        fd_ = ::open(sources_[claim].path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd_ < 0) continue;
        offset_ = sources_[claim].start;
        if (offset_ != 0 && fingerprint(fd_, offset_) == sources_[claim].fingerprint)
            ::lseek(fd_, static_cast<off_t>(offset_), SEEK_SET);
        else
            offset_ = 0;  // written again since, or another file under the same name
        end_ = offset_;
        return true;
    }
}

void CandidateReader::Lane::search(Batch& batch) {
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
                batch.add(source_, held_.front().bytes.get() + heldStart_,
                          held_.front().size - heldStart_);
                for (size_t i = 1; i < held_.size(); ++i)
                    batch.append(held_[i].bytes.get(), held_[i].size);
                batch.append(start, size);
            }
            endLine();
        } else if (tagged && size >= minLine) {
            batch.add(source_, start, size);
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
    end_ = offset_ + static_cast<uint64_t>(start - begin);
    batch.end(source_, end_);
    if (start < end) {
        // The block's last line goes on in the next block.
        heldStart_ = static_cast<size_t>(start - begin);
        heldBytes_ = static_cast<size_t>(end - start);
        heldTagged_ = tagged;
        keepSeam(start, end);
        hold();
    }
}

void CandidateReader::Lane::hold() {
    held_.push_back(std::move(block_));
    block_ = Block();  // the next read takes a spare block or a new one
}

void CandidateReader::Lane::keepSeam(const char* begin, const char* end) {
    // Only the last bytes can hold the start of a tag that ends in the next block.
    const size_t keep = kTag.size() - 1;
    seam_.append(static_cast<size_t>(end - begin) > keep ? end - keep : begin, end);
    if (seam_.size() > keep) seam_.erase(0, seam_.size() - keep);
}

void CandidateReader::Lane::endLine() {
    // The blocks stay for the next long line: memory stays at the longest line of the scan.
    for (Block& block : held_) spare_.push_back(std::move(block.bytes));
    held_.clear();
    heldBytes_ = 0;
    heldTagged_ = false;
    seam_.clear();
}

void CandidateReader::Lane::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace brimwell::usage
