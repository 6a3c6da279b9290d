/*
 * Checks RecList, a date-ordered list of records kept in chunks: merging sorted batches, copies
 * that keep their records while the original is merged into or updated, sharesRecords telling
 * which index ranges two lists still share, and lowerBound and forEachFrom. Records carry a tag in
 * input so that equal dates can be told apart.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "usage/RecList.h"

using namespace brimwell::usage;

namespace {

std::vector<Rec> records(const RecList& list) {
    return {list.begin(), list.end()};
}

// Records tagged by `input` so that the order of equal dates can be checked.
std::vector<Rec> batch(std::mt19937& random, size_t count, int64_t firstTag, int dateRange) {
    std::vector<Rec> out;
    for (size_t i = 0; i < count; ++i)
        out.push_back(Rec{static_cast<double>(random() % dateRange), Model("m"),
                          firstTag + static_cast<int64_t>(i), 0, 0, 0});
    // Sorted stably by date, so tags of equal dates stay ascending.
    std::stable_sort(out.begin(), out.end(),
                     [](const Rec& a, const Rec& b) { return a.date < b.date; });
    return out;
}

// Compares date and tag only; lists of different lengths compare unequal.
bool same(const std::vector<Rec>& a, const std::vector<Rec>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Rec& x, const Rec& y) {
        return x.date == y.date && x.input == y.input;
    });
}

}  // namespace

TEST(RecList, MergeEqualsAStableSortOfOldThenNew) {
    std::mt19937 random(7);
    RecList list;
    std::vector<Rec> expected;
    int64_t tag = 0;
    // Batches that land after, inside and before what is held, across chunk borders.
    for (const auto& [count, range] : std::vector<std::pair<size_t, int>>{
             {5000, 1000}, {3, 2000}, {9000, 500}, {1, 1}, {4096, 100000}, {0, 1}}) {
        // Batches of one and zero records, and a range of one, cover all-equal and empty batches.
        std::vector<Rec> fresh = batch(random, count, tag, range);
        tag += static_cast<int64_t>(count);
        expected.insert(expected.end(), fresh.begin(), fresh.end());
        // Appending and then stable sorting keeps held records ahead of new ones of the same date,
        // the order merge must match.
        std::stable_sort(expected.begin(), expected.end(),
                         [](const Rec& a, const Rec& b) { return a.date < b.date; });
        list.merge(fresh);
        ASSERT_EQ(list.size(), expected.size());
        ASSERT_TRUE(same(records(list), expected)) << "after a batch of " << count;
    }
}

TEST(RecList, CopiesKeepTheirRecordsWhileTheOriginalChanges) {
    std::mt19937 random(3);
    RecList list;
    list.merge(batch(random, 5000, 0, 1000));
    const RecList snapshot = list;
    const std::vector<Rec> before = records(snapshot);
    // Dates below 2000 land inside and after the held dates below 1000, so chunks the snapshot
    // still holds must change.
    list.merge(batch(random, 3000, 5000, 2000));  // rewrites chunks from inside the old range
    list.merge(batch(random, 10, 9000, 1));
    EXPECT_EQ(list.size(), 8010u);
    EXPECT_TRUE(same(records(snapshot), before));
}

TEST(RecList, AnUpdateChangesOneRecordAndNoCopyAndTellsWhichCopiesStillAgree) {
    std::mt19937 random(5);
    RecList list;
    list.merge(batch(random, 3 * RecList::chunkSize, 0, 100000));
    const RecList snapshot = list;
    const std::vector<Rec> before = records(snapshot);
    EXPECT_TRUE(list.sharesRecords(snapshot, 0, list.size()));

    // Twice in one chunk: the second changes the list's own copy of the chunk.
    for (size_t at : {RecList::chunkSize + 7, RecList::chunkSize + 8}) {
        // Both indices lie in the second chunk, and the snapshot must still see the old counts
        // after both updates.
        Rec grown = list[at];
        grown.output = 1000 + static_cast<int64_t>(at);
        list.update(at, grown);
    }
    EXPECT_TRUE(same(records(snapshot), before));
    std::vector<Rec> expected = before;
    expected[RecList::chunkSize + 7].output = 1000 + RecList::chunkSize + 7;
    expected[RecList::chunkSize + 8].output = 1000 + RecList::chunkSize + 8;
    const std::vector<Rec> after = records(list);
    EXPECT_TRUE(std::equal(after.begin(), after.end(), expected.begin(), expected.end(),
                           [](const Rec& x, const Rec& y) {
                               return x.date == y.date && x.input == y.input &&
                                      x.output == y.output;
                           }));
    // Only the updated chunk parts the two lists.
    EXPECT_TRUE(list.sharesRecords(snapshot, 0, RecList::chunkSize));
    // Index chunkSize is the first record of the updated chunk, so a range reaching it no longer
    // agrees.
    EXPECT_FALSE(list.sharesRecords(snapshot, 0, RecList::chunkSize + 1));
    EXPECT_FALSE(list.sharesRecords(snapshot, RecList::chunkSize + 8, RecList::chunkSize + 9));
    // From the third chunk on nothing changed; a range past the list's end is never shared.
    EXPECT_TRUE(list.sharesRecords(snapshot, 2 * RecList::chunkSize, list.size()));
    EXPECT_FALSE(list.sharesRecords(snapshot, 0, list.size() + 1));
}

TEST(RecList, LowerBoundFindsTheFirstRecordAtOrAfterADate) {
    RecList list;
    std::vector<Rec> recs;
    // Dates are i / 3, so each date holds three records, tagged 3d, 3d + 1 and 3d + 2.
    for (int i = 0; i < 10000; ++i) recs.push_back(Rec{static_cast<double>(i / 3), Model(), i});
    list.merge(recs);
    EXPECT_EQ(list.lowerBound(-1), 0u);
    EXPECT_EQ(list.lowerBound(0), 0u);
    // 0.5 lies between dates 0 and 1, giving the first record of date 1 at index 3; 2000 gives 3 ×
    // 2000 = 6000, and a date past all gives the size.
    EXPECT_EQ(list.lowerBound(0.5), 3u);
    EXPECT_EQ(list.lowerBound(2000), 6000u);
    EXPECT_EQ(list.lowerBound(1e9), 10000u);
    int64_t sum = 0;
    // From index 9997 to the end: the last three records.
    list.forEachFrom(9997, [&](const Rec& r) { sum += r.input; });
    EXPECT_EQ(sum, 9997 + 9998 + 9999);
}
