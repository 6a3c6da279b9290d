#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace brimwell::usage {

// The set of deduplication keys of the replies counted so far. A key is kept as a 128-bit hash
// of its text in a flat open-addressing table: 16 bytes a key at most three quarters full,
// instead of a string and a node per key. Two different keys share a hash with a probability
// of about 2^-128 per pair, far below any chance of ever meeting one.
class KeySet {
public:
    struct Hash {
        uint64_t low = 0;
        uint64_t high = 0;
        bool operator==(const Hash&) const = default;
    };

    static Hash hash(std::string_view text);

    // Adds the key; false when it was already there.
    bool insert(std::string_view text) { return insert(hash(text)); }
    bool insert(Hash key);
    bool contains(std::string_view text) const { return contains(hash(text)); }
    bool contains(Hash key) const;

    size_t size() const { return size_; }
    size_t bytes() const { return capacity_ * sizeof(Hash); }

private:
    void grow();
    size_t find(Hash key) const;  // the slot holding `key`, or the empty slot where it belongs

    std::unique_ptr<Hash[]> slots_;  // an all-zero slot is empty
    size_t capacity_ = 0;            // a power of two
    size_t size_ = 0;
};

}  // namespace brimwell::usage
