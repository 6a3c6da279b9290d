#include "platform/Translate.h"

#include <gtest/gtest.h>

#include <string>

#include "support/InLanguage.h"

namespace brimwell::platform {
namespace {

TEST(Translate, FillPutsTheValuesInPlace) {
    struct Case {
        const char* text;
        std::initializer_list<std::string_view> values;
        std::string filled;
    };
    const Case cases[] = {
        {"%s needs %s", {"--days", "--report"}, "--days needs --report"},
        // A translation that puts the values in another order.
        {"%2$s braucht %1$s", {"--report", "--days"}, "--days braucht --report"},
        {"%1$s, %1$s", {"a"}, "a, a"},
        {"on pace for 60%%", {}, "on pace for 60%"},
        // A value with a mark of its own is not read again.
        {"%s of %s", {"%s", "x"}, "%s of x"},
        // What is not a value stays as written: too few values, unknown directives, a trailing %.
        {"%s and %s", {"one"}, "one and %s"},
        {"%d %0$s %9$s 100%", {"v"}, "%d %0$s %9$s 100%"},
        {"", {"unused"}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(fill(c.text, c.values), c.filled) << c.text;
}

// The catalogues built beside the program, read as a user in that language reads them.
TEST(Catalogues, TextsAndTheirPluralFormsFollowTheLanguage) {
    struct Case {
        const char* language;
        std::string today;
        std::string one, two, none;  // "(and N more)" for 1, 2 and 0
    };
    const Case cases[] = {
        {"de", "Heute", " (und %s weiteres)", " (und %s weitere)", " (und %s weitere)"},
        // French takes the singular for 0 as well.
        {"fr", "Aujourd'hui", " (et %s autre)", " (et %s autres)", " (et %s autre)"},
        {"es", "Hoy", " (y %s más)", " (y %s más)", " (y %s más)"},
        {"ja", "今日", "（ほか %s 件）", "（ほか %s 件）", "（ほか %s 件）"},
        // A language without a catalogue keeps the English.
        {"nl", "Today", " (and %s more)", " (and %s more)", " (and %s more)"},
    };
    for (const Case& c : cases) {
        const test::InLanguage in(c.language, BRIMWELL_LOCALE_BUILD_DIR);
        EXPECT_EQ(translate("Today"), c.today) << c.language;
        auto more = [](unsigned long n) {
            return std::string(translatePlural(" (and %s more)", " (and %s more)", n));
        };
        EXPECT_EQ(more(1), c.one) << c.language;
        EXPECT_EQ(more(2), c.two) << c.language;
        EXPECT_EQ(more(0), c.none) << c.language;
    }
}

}  // namespace
}  // namespace brimwell::platform
