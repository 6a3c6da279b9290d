/*
 * Checks KeySet, which maps a hash key to a 32-bit record. Keys come from key(i), built the same
 * way as the hand-written texts the tests look up. insert returns false for a key already held and
 * keeps its first record. find tests false for a key that is absent. reserve makes room ahead and
 * never shrinks, and bytes() keeps memory to at most 43 bytes a key.
 */
#include <gtest/gtest.h>

#include <string>

#include "usage/KeySet.h"

using namespace brimwell::usage;

namespace {

// Key i hashes the text "msg_i|req_i", so key(5) is the same key as KeySet::hash("msg_5|req_5")
// further down.
KeySet::Hash key(int i) {
    return KeySet::hash("msg_" + std::to_string(i) + "|req_" + std::to_string(i));
}

}  // namespace

TEST(KeySet, HoldsEveryKeyOnceWithItsRecordAcrossGrowth) {
    KeySet set;
    // 200000 inserts force the set to grow many times, and every insert must report a new key.
    for (int i = 0; i < 200000; ++i) ASSERT_TRUE(set.insert(key(i), static_cast<uint32_t>(i)));
    EXPECT_EQ(set.size(), 200000u);
    for (int i = 0; i < 200000; i += 997) {
        ASSERT_FALSE(set.insert(key(i), 7));  // already there: keeps its record
        ASSERT_EQ(set.find(key(i)), static_cast<uint32_t>(i));
    }
    // A hand-built text matching key(5) finds record 5. Changing only the request part finds
    // nothing.
    EXPECT_EQ(set.find(KeySet::hash("msg_5|req_5")), 5u);
    EXPECT_FALSE(set.find(KeySet::hash("msg_5|req_6")));
    EXPECT_EQ(set.size(), 200000u);
    // At most three quarters full, so a key takes between 21 and 43 bytes.
    EXPECT_LE(set.bytes(), 200000u * 43);
}

TEST(KeySet, RoomMadeAheadHoldsThatManyKeysWithoutGrowing) {
    KeySet set;
    set.insert(key(-1), 9);  // a key held before is kept
    set.reserve(100000);
    const size_t bytes = set.bytes();
    EXPECT_LE(bytes, 100000u * 43);
    // These 99999 keys plus the one inserted before make exactly the 100000 reserved, so bytes
    // must stay where reserve left them.
    for (int i = 0; i < 99999; ++i) ASSERT_TRUE(set.insert(key(i), static_cast<uint32_t>(i)));
    EXPECT_EQ(set.bytes(), bytes);
    // And grows on beyond it.
    for (int i = 99999; i < 150000; ++i) ASSERT_TRUE(set.insert(key(i), static_cast<uint32_t>(i)));
    EXPECT_EQ(set.find(key(-1)), 9u);
    for (int i = 0; i < 150000; i += 499) ASSERT_EQ(set.find(key(i)), static_cast<uint32_t>(i));
    set.reserve(10);  // never shrinks
    EXPECT_EQ(set.find(key(149999)), 149999u);
}

TEST(KeySet, KeysDifferingInOneByteOrLengthDiffer) {
    KeySet set;
    EXPECT_FALSE(set.find(KeySet::hash("")));  // an empty set answers too
    const std::string base(40, 'a');
    uint32_t record = 0;
    // Each text gets the next record number, so no two inserts carry the same record.
    auto insert = [&](const std::string& text) { return set.insert(KeySet::hash(text), record++); };
    EXPECT_TRUE(insert(""));
    EXPECT_TRUE(insert("|"));
    // One zero byte and two zero bytes must not collide with the empty text or with each other:
    // length counts as well as content.
    EXPECT_TRUE(insert(std::string(1, '\0')));
    EXPECT_TRUE(insert(std::string(2, '\0')));
    // Every prefix of 1 to 40 'a's, plus each of its one-byte changes to 'b', must be new: 40
    // prefixes and 820 variants in all.
    for (size_t length = 1; length <= base.size(); ++length) {
        ASSERT_TRUE(insert(base.substr(0, length)));
        for (size_t at = 0; at < length; ++at) {
            std::string changed = base.substr(0, length);
            changed[at] = 'b';
            ASSERT_TRUE(insert(changed)) << length << " " << at;
        }
    }
}
