#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <iterator>
#include <memory>
#include <span>
#include <vector>

#include "usage/Rec.h"

namespace brimwell::usage {

// Records in ascending order of date, kept in fixed-size chunks that are never changed once
// another list shares them. Copying a list copies only the chunk handles, so the scan thread can
// hand the main thread a snapshot of a million records in microseconds, and both share the
// storage.
//
// A list is a value: one thread may read a copy while another changes its own copy.
class RecList {
public:
    static constexpr size_t chunkSize = 4096;

    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Rec;
        using difference_type = std::ptrdiff_t;
        using pointer = const Rec*;
        using reference = const Rec&;

        Iterator() = default;
        Iterator(const RecList* list, size_t index) : list_(list), index_(index) {}
        const Rec& operator*() const { return (*list_)[index_]; }
        const Rec* operator->() const { return &(*list_)[index_]; }
        Iterator& operator++() {
            ++index_;
            return *this;
        }
        Iterator operator++(int) {
            Iterator old = *this;
            ++index_;
            return old;
        }
        bool operator==(const Iterator& other) const { return index_ == other.index_; }

    private:
        const RecList* list_ = nullptr;
        size_t index_ = 0;
    };

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const Rec& operator[](size_t i) const { return (*chunks_[i / chunkSize])[i % chunkSize]; }
    const Rec& back() const { return (*this)[size_ - 1]; }
    Iterator begin() const { return {this, 0}; }
    Iterator end() const { return {this, size_}; }

    // The index of the first record dated at or after `date` (size() when there is none).
    size_t lowerBound(double date) const;
    // The index of the first record dated after `date` (size() when there is none).
    size_t upperBound(double date) const;

    // Calls `visit` with every record from index `from` on, in order.
    template <class Visit>
    void forEachFrom(size_t from, Visit&& visit) const {
        forEachBetween(from, size_, visit);
    }

    // Calls `visit` with every record from index `from` up to (not including) `to`, in order.
    template <class Visit>
    void forEachBetween(size_t from, size_t to, Visit&& visit) const {
        while (from < to) {
            const Chunk& chunk = *chunks_[from / chunkSize];
            const size_t first = from % chunkSize;
            const size_t last = std::min(chunk.size(), first + (to - from));
            for (size_t i = first; i < last; ++i) visit(chunk[i]);
            from += last - first;
        }
    }

    // Whether this list holds records `from` up to (not including) `to` in the very chunks that
    // `other` holds them in: then both hold the same records there, whatever either did since.
    bool sharesRecords(const RecList& other, size_t from, size_t to) const;

    // Adds records that are sorted by date. The result is what a stable sort of the old records
    // followed by the new ones would give: a new record goes after every held record of the same
    // date. Only the chunks from the first changed position on are rebuilt.
    void merge(std::span<const Rec> sorted);

    // Replaces record `index` with `rec`, which has the same date. Only its chunk is rebuilt,
    // and only when another list shares it.
    void update(size_t index, const Rec& rec);

private:
    using Chunk = std::vector<Rec>;

    std::vector<std::shared_ptr<Chunk>> chunks_;  // all full but the last
    size_t size_ = 0;
};

}  // namespace brimwell::usage
