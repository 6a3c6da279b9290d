#include "platform/TextWidth.h"

#include <gtest/gtest.h>

namespace brimwell::platform {
namespace {

TEST(TextWidth, WideCharactersTakeTwoColumns) {
    struct Case {
        std::string_view text;
        size_t columns;
    };
    const Case cases[] = {
        {"", 0},
        {"Total", 5},
        {"Geschätzte Kosten", 17},  // a letter of two bytes, one column
        {"合計", 4},
        {"直近5時間", 9},
        {"（ほか 2 件）", 13},  // full-width brackets
        {"—", 1},
        {"\xff", 1},  // a byte that is not UTF-8
    };
    for (const Case& c : cases) EXPECT_EQ(TextWidth::columns(c.text), c.columns) << c.text;
}

}  // namespace
}  // namespace brimwell::platform
