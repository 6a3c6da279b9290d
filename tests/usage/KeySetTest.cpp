#include <gtest/gtest.h>

#include <string>

#include "usage/KeySet.h"

using namespace brimwell::usage;

TEST(KeySet, HoldsEveryKeyOnceAcrossGrowth) {
    KeySet set;
    for (int i = 0; i < 200000; ++i)
        ASSERT_TRUE(set.insert("msg_" + std::to_string(i) + "|req_" + std::to_string(i)));
    EXPECT_EQ(set.size(), 200000u);
    for (int i = 0; i < 200000; i += 997)
        ASSERT_FALSE(set.insert("msg_" + std::to_string(i) + "|req_" + std::to_string(i)));
    EXPECT_TRUE(set.contains("msg_5|req_5"));
    EXPECT_FALSE(set.contains("msg_5|req_6"));
    EXPECT_EQ(set.size(), 200000u);
    // At most three quarters full, so a key takes between 21 and 43 bytes.
    EXPECT_LE(set.bytes(), 200000u * 43);
}

TEST(KeySet, KeysDifferingInOneByteOrLengthDiffer) {
    KeySet set;
    const std::string base(40, 'a');
    EXPECT_TRUE(set.insert(""));
    EXPECT_TRUE(set.insert("|"));
    EXPECT_TRUE(set.insert(std::string(1, '\0')));
    EXPECT_TRUE(set.insert(std::string(2, '\0')));
    for (size_t length = 1; length <= base.size(); ++length) {
        ASSERT_TRUE(set.insert(base.substr(0, length)));
        for (size_t at = 0; at < length; ++at) {
            std::string changed = base.substr(0, length);
            changed[at] = 'b';
            ASSERT_TRUE(set.insert(changed)) << length << " " << at;
        }
    }
}
