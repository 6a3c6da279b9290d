#pragma once

#include <cstddef>

namespace brimwell::usage {

// Memory for the few large arrays of a start: the replies read from the history, their order by
// date, the deduplication keys. A block of 2 MiB or more is mapped on its own, aligned to 2 MiB
// and offered to the kernel for huge pages, so that its first touch costs a fault per 2 MiB
// instead of one per 4 KiB page: a start with a million replies in the history touches some
// 120 MB of fresh memory this way, and in a virtual machine a fault costs microseconds. Smaller
// blocks come from the heap.
void* allocateLarge(size_t bytes);
void freeLarge(void* block, size_t bytes);

template <class T>
struct LargeAllocator {
    using value_type = T;

    LargeAllocator() = default;
    template <class U>
    LargeAllocator(const LargeAllocator<U>&) {}

    T* allocate(size_t n) { return static_cast<T*>(allocateLarge(n * sizeof(T))); }
    void deallocate(T* block, size_t n) { freeLarge(block, n * sizeof(T)); }

    template <class U>
    bool operator==(const LargeAllocator<U>&) const {
        return true;
    }
};

}  // namespace brimwell::usage
