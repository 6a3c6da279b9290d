#include "usage/LargeAllocator.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace brimwell::usage {
namespace {

constexpr size_t kHugePage = size_t{2} << 20;

size_t mapped(size_t bytes) {
    return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

}  // namespace

void* allocateLarge(size_t bytes) {
    if (bytes < kHugePage) return ::operator new(bytes);
    // Mapped a huge page larger, so that an aligned start can be cut out of it.
    const size_t size = mapped(bytes);
    void* map =
        mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) throw std::bad_alloc();
    const size_t misaligned = reinterpret_cast<uintptr_t>(map) % kHugePage;
    const size_t head = misaligned == 0 ? 0 : kHugePage - misaligned;
    if (head != 0) munmap(map, head);
    char* const block = static_cast<char*>(map) + head;
    munmap(block + size, kHugePage - head);  // the rest after the block
    madvise(block, size, MADV_HUGEPAGE);     // a hint: without huge pages, the pages are small
    return block;
}

void freeLarge(void* block, size_t bytes) {
    if (!block) return;
    if (bytes < kHugePage)
        ::operator delete(block);
    else
        munmap(block, mapped(bytes));
}

}  // namespace brimwell::usage
