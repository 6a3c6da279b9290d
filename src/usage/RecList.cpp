#include "usage/RecList.h"

#include <algorithm>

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

}  // namespace brimwell::usage
