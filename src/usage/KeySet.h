#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "usage/LargeAllocator.h"

namespace brimwell::usage {

// The deduplication keys of the replies counted so far, each with the number of its record, so
// that a later line of a reply finds the record it adds to. A key is kept as a 96-bit hash of
// its text beside a 32-bit record number, in a flat open-addressing table: 16 bytes a key at
// most three quarters full, instead of a string and a node per key. Two different keys share a
// hash with a probability of about 2^-96 per pair, far below any chance of ever meeting one.
class KeySet {
public:
    struct Hash {
        uint64_t low = 0;
        uint32_t high = 0;
        bool operator==(const Hash&) const = default;
    };

    static Hash hash(std::string_view text);

    // The number stored with the key, when the key is there.
    std::optional<uint32_t> find(Hash key) const;
    // Adds the key with `record`; false, and nothing changed, when the key was already there.
    bool insert(Hash key, uint32_t record);
    // Makes room for `count` keys in all, so that adding up to that many moves none.
    void reserve(size_t count);

    // Calls `visit(key, record)` for every key held, in no particular order.
    template <class Visit>
    void forEach(Visit&& visit) const {
        for (const Slot& slot : slots_)
            if (slot.low != 0 || slot.high != 0) visit(slot.key(), slot.record);
    }

    size_t size() const { return size_; }
    size_t bytes() const { return slots_.size() * sizeof(Slot); }

private:
    struct Slot {
        uint64_t low = 0;  // the key's hash, all zero when the slot is empty
        uint32_t high = 0;
        uint32_t record = 0;
        Hash key() const { return {low, high}; }
    };
    static_assert(sizeof(Slot) == 16);

    void rehash(size_t capacity);
    size_t place(Hash key) const;  // the slot holding `key`, or the empty slot where it belongs

    std::vector<Slot, LargeAllocator<Slot>> slots_;  // a power of two of them, or none
    size_t size_ = 0;
};

}  // namespace brimwell::usage
