/*
 * Hashes key text to 96 bits and keeps the hashes in an open-addressing table with linear probing.
 * The table has a power-of-two number of 16-byte slots, is never more than three quarters full,
 * and marks an empty slot with an all-zero hash. Keys are never removed, so a probe can stop at
 * the first empty slot. Growing the table reinserts every key with `rehash`.
 */
#include "usage/KeySet.h"

#include <cstring>

namespace brimwell::usage {
namespace {

// Multiplies two 64-bit words to 128 bits and folds the halves: the mixing step of fast
// non-cryptographic hashes.
uint64_t fold(uint64_t a, uint64_t b) {
    const __uint128_t product = static_cast<__uint128_t>(a) * b;
    return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
}

// Copies 0 to 8 bytes into the low bytes of a zeroed word. memcpy places no demand on the
// alignment of `bytes`.
uint64_t load(const char* bytes, size_t count) {
    uint64_t word = 0;
    if (count != 0) std::memcpy(&word, bytes, count);
    return word;
}

// The Ledger stores these hashes, so changing any of these constants would make stored keys stop
// matching new ones.
constexpr uint64_t k0 = 0xa0761d6478bd642full;
constexpr uint64_t k1 = 0xe7037ed1a0b428dbull;
constexpr uint64_t k2 = 0x8ebc6af09c88c6e3ull;
constexpr uint64_t k3 = 0x589965cc75374cc3ull;

bool isEmpty(const KeySet::Hash& h) {
    return h.low == 0 && h.high == 0;
}

}  // namespace

KeySet::Hash KeySet::hash(std::string_view text) {
    // Two lanes with different constants hash the same words independently.
    uint64_t a = k0 ^ text.size();
    uint64_t b = k2 + text.size();
    size_t at = 0;
    for (; at + 8 <= text.size(); at += 8) {
        const uint64_t word = load(text.data() + at, 8);
        a = fold(a ^ word, k1);
        b = fold(b ^ word, k3) + word;
    }
    // The tail holds at most 7 bytes, so the top byte is free for the 0x80 marker. A 10-byte text,
    // for example, has one full word and a tail of 2 bytes.
    const uint64_t last = load(text.data() + at, text.size() - at) ^ (uint64_t{0x80} << 56);
    a = fold(a ^ last, k1);
    b = fold(b ^ last, k3) + last;
    Hash h{fold(a ^ k2, b ^ k1), static_cast<uint32_t>(fold(b ^ k0, a ^ k3))};
    if (isEmpty(h)) h.low = 1;  // the all-zero value marks empty slots
    return h;
}

size_t KeySet::place(Hash key) const {
    const size_t mask = slots_.size() - 1;
    // This loop always ends because the table always keeps free slots. It needs `slots_` to be
    // non-empty.
    for (size_t slot = key.low & mask;; slot = (slot + 1) & mask) {
        const Hash here = slots_[slot].key();
        if (isEmpty(here) || here == key) return slot;
    }
}

std::optional<uint32_t> KeySet::find(Hash key) const {
    if (slots_.empty()) return std::nullopt;
    const Slot& slot = slots_[place(key)];
    if (isEmpty(slot.key())) return std::nullopt;
    return slot.record;
}

bool KeySet::insert(Hash key, uint32_t record) {
    // With 1024 slots, the 769th key triggers growth: 769 × 4 = 3076 > 3072.
    if ((size_ + 1) * 4 > slots_.size() * 3) rehash(slots_.empty() ? 1024 : slots_.size() * 2);
    Slot& slot = slots_[place(key)];
    if (!isEmpty(slot.key())) return false;
    slot = {key.low, key.high, record};
    ++size_;
    return true;
}

void KeySet::reserve(size_t count) {
    if (count <= size_) return;
    size_t capacity = slots_.empty() ? 1024 : slots_.size();
    while (count * 4 > capacity * 3) capacity *= 2;
    if (capacity != slots_.size()) rehash(capacity);
}

void KeySet::rehash(size_t capacity) {
    std::vector<Slot, LargeAllocator<Slot>> old(capacity);  // all empty
    old.swap(slots_);
    for (const Slot& slot : old)
        if (!isEmpty(slot.key())) slots_[place(slot.key())] = slot;
}

}  // namespace brimwell::usage
