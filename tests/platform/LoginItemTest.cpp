#include <gtest/gtest.h>

#include "platform/LoginItem.h"
#include "platform/Paths.h"
#include "support/TempHome.h"

namespace brimwell::platform {
namespace {

TEST(LoginItemTest, EnableWritesTheEntryDisableRemovesIt) {
    test::TempHome home;
    EXPECT_FALSE(LoginItem::enabled());
    LoginItem::disable();  // nothing there: no error

    LoginItem::enable("/opt/brimwell/bin/brimwell");
    EXPECT_TRUE(LoginItem::enabled());
    const std::string text = test::readFile(Paths::autostartFile());
    EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
    EXPECT_NE(text.find("\nExec=\"/opt/brimwell/bin/brimwell\"\n"), std::string::npos);

    LoginItem::disable();
    EXPECT_FALSE(LoginItem::enabled());
    EXPECT_FALSE(std::filesystem::exists(Paths::autostartFile()));
}

TEST(LoginItemTest, HiddenInTheMainGroupSwitchesTheEntryOff) {
    test::TempHome home;
    const struct {
        const char* text;
        bool enabled;
    } cases[] = {
        {"[Desktop Entry]\nExec=brimwell\n", true},
        {"[Desktop Entry]\nExec=brimwell\nHidden=true\n", false},
        {"[Desktop Entry]\r\nHidden = true\r\n", false},
        {"[Desktop Entry]\nHidden=false\n", true},
        {"[Desktop Entry]\n[Desktop Action x]\nHidden=true\n", true},
        {"", true},
    };
    for (const auto& c : cases) {
        home.write(Paths::autostartFile().lexically_relative(home.path()), c.text);
        EXPECT_EQ(LoginItem::enabled(), c.enabled) << c.text;
    }
}

TEST(LoginItemTest, ExecQuotesReservedCharacters) {
    EXPECT_EQ(LoginItem::execLine("/home/a b/brimwell"), "\"/home/a b/brimwell\"");
    // `$` and `"` get one backslash inside the quotes; every backslash is doubled once more
    // by the file's string escaping.
    EXPECT_EQ(LoginItem::execLine("/x/$HOME\"q"), "\"/x/\\\\$HOME\\\\\"q\"");
    EXPECT_EQ(LoginItem::execLine("/x\\y"), "\"/x\\\\\\\\y\"");
}

}  // namespace
}  // namespace brimwell::platform
