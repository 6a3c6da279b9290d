/*
 * Checks that a std::vector using LargeAllocator gets wholly writable blocks for element counts
 * around one huge page of uint64_t, that blocks of at least a huge page start on a huge-page
 * boundary, and that growing keeps the contents.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "usage/LargeAllocator.h"

using brimwell::usage::LargeAllocator;

TEST(LargeAllocator, GivesBlocksOfEverySizeWhollyWritableAndLargeOnesAlignedToHugePages) {
    // 2 MiB, the huge-page size the alignment check uses.
    constexpr size_t hugePage = size_t{2} << 20;
    for (const size_t count :
         {size_t{1}, hugePage / 8 - 1, hugePage / 8, hugePage / 8 + 1, 3 * hugePage / 8 + 5}) {
        SCOPED_TRACE(count);
        std::vector<uint64_t, LargeAllocator<uint64_t>> v(count);
        for (size_t i = 0; i < count; ++i) v[i] = i * 7;
        if (count * 8 >= hugePage) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(v.data()) % hugePage, 0u);
        }
        uint64_t sum = 0;
        for (const uint64_t x : v) sum += x;
        // The sum of i * 7 for i below count is 7 * count * (count - 1) / 2. For count 1 this is
        // 0.
        EXPECT_EQ(sum, 7 * (count * (count - 1) / 2));
        // Growing moves everything into a new block and gives the old one back.
        v.push_back(1);
        EXPECT_EQ(v[count - 1], (count - 1) * 7);
    }
}
