#include "usage/RecList.h"

#include <algorithm>
#include <atomic>

namespace brimwell::usage {

size_t RecList::lowerBound(double date) const {
    size_t low = 0, high = size_;
    while (low < high) {
        size_t mid = low + (high - low) / 2;
        if ((*this)[mid].date < date)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

size_t RecList::upperBound(double date) const {
    size_t low = 0, high = size_;
    while (low < high) {
        size_t mid = low + (high - low) / 2;
        if (date < (*this)[mid].date)
            high = mid;
        else
            low = mid + 1;
    }
    return low;
}

bool RecList::sharesRecords(const RecList& other, size_t from, size_t to) const {
    if (from >= to) return true;
    if (to > size_ || to > other.size_) return false;
    for (size_t chunk = from / chunkSize; chunk <= (to - 1) / chunkSize; ++chunk)
        if (chunks_[chunk] != other.chunks_[chunk]) return false;
    return true;
}

void RecList::merge(std::span<const Rec> sorted) {
    if (sorted.empty()) return;
    // Records before the first new one's place keep their chunks; the rest are rewritten into
    // fresh chunks, because chunks already handed out must never change.
    const size_t from =
        empty() || sorted.front().date >= back().date ? size_ : upperBound(sorted.front().date);
    const size_t firstChunk = from / chunkSize;
    const RecList old = *this;  // keeps the rewritten chunks alive while they are read
    chunks_.resize(firstChunk);
    size_ = firstChunk * chunkSize;

    std::shared_ptr<Chunk> current;
    auto push = [&](const Rec& rec) {
        if (!current || current->size() == chunkSize) {
            current = std::make_shared<Chunk>();
            current->reserve(chunkSize);
            chunks_.push_back(current);
        }
        current->push_back(rec);
        ++size_;
    };
    size_t held = firstChunk * chunkSize;
    auto fresh = sorted.begin();
    while (held < old.size_ && fresh != sorted.end()) {
        if (fresh->date < old[held].date)
            push(*fresh++);
        else
            push(old[held++]);
    }
    for (; held < old.size_; ++held) push(old[held]);
    for (; fresh != sorted.end(); ++fresh) push(*fresh);
}

void RecList::update(size_t index, const Rec& rec) {
    std::shared_ptr<Chunk>& chunk = chunks_[index / chunkSize];
    Rec& held = (*chunk)[index % chunkSize];
    assert(held.date == rec.date);
    if (chunk.use_count() == 1) {
        // No other list holds the chunk, so no other thread reads it: it can change in place,
        // once the reads of the last list that let it go are over.
        std::atomic_thread_fence(std::memory_order_acquire);
        held = rec;
        return;
    }
    chunk = std::make_shared<Chunk>(*chunk);
    (*chunk)[index % chunkSize] = rec;
}

}  // namespace brimwell::usage
