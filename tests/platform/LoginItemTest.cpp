/*
 * Exercises LoginItem against a temporary home. enable writes a desktop entry at
 * Paths::autostartFile, disable deletes it, and enabled reads whether that entry is present and
 * not hidden. execLine's quoting is checked on its own. applyDefault is run over several settings
 * states to show that the entry is written only on a user's very first start, and that the
 * loginDefaultApplied flag is set afterwards in every case.
 */
#include <gtest/gtest.h>

#include <functional>

#include "platform/LoginItem.h"
#include "platform/Paths.h"
#include "platform/SettingsKeys.h"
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
    // Exec holds the quoted execLine form, while TryExec carries the bare path.
    EXPECT_NE(text.find("\nTryExec=/opt/brimwell/bin/brimwell\n"), std::string::npos);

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
    // Only a Hidden key in the [Desktop Entry] group counts: spaces around the equals sign and
    // CRLF endings are accepted, the same key in a later group is ignored, and an empty file still
    // reads as enabled.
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
    // One backslash becomes two through the quoting and four through the string escaping, which
    // this C++ literal spells as eight.
    EXPECT_EQ(LoginItem::execLine("/x\\y"), "\"/x\\\\\\\\y\"");
}

TEST(LoginItemTest, DefaultIsAppliedOncePerUserAlsoWhenTheSettingsStartAfresh) {
    const std::string hidden = "[Desktop Entry]\nExec=brimwell\nHidden=true\n";
    const struct {
        const char* what;
        std::function<void(const test::TempHome&)> before;
        bool written;
    } cases[] = {
        {"first start", [](const auto&) {}, true},
        {"flag stored",
         [](const auto& home) {
             home.write(".config/brimwell/settings.json", R"({"loginDefaultApplied": true})");
         },
         false},
        // The user deleted the entry; then the settings were found malformed and are set aside
        // now, or were set aside on an earlier start, or cannot be read.
        {"malformed settings",
         [](const auto& home) { home.write(".config/brimwell/settings.json", "{\"a\": tru"); },
         false},
        {"settings set aside before",
         [](const auto& home) {
             home.write(".config/brimwell/settings.json.malformed-1750000000", "{\"a\": tru");
         },
         false},
        {"unreadable settings",
         [](const auto&) { std::filesystem::create_directories(Paths::settingsFile()); }, false},
        {"empty settings folder",
         [](const auto&) { std::filesystem::create_directories(Paths::configDir()); }, false},
        {"entry switched off by the desktop",
         [&](const auto& home) {
             home.write(Paths::autostartFile().lexically_relative(home.path()), hidden);
         },
         false},
    };
    for (const auto& c : cases) {
        test::TempHome home;
        c.before(home);
        // The entry's text before applyDefault is what the cases that write nothing must still
        // find afterwards.
        const std::string entryBefore = test::readFile(Paths::autostartFile());
        Defaults defaults(Paths::settingsFile());
        LoginItem::applyDefault(defaults, "/opt/brimwell/bin/brimwell");
        // Every case sets the flag, including those that leave the entry alone, so the choice is
        // made once per user.
        EXPECT_TRUE(defaults.boolean(SettingsKeys::loginDefaultApplied)) << c.what;
        if (c.written) {
            EXPECT_TRUE(LoginItem::enabled()) << c.what;
            // Deleted by the user: the next start leaves it deleted.
            LoginItem::disable();
            Defaults next(Paths::settingsFile());
            LoginItem::applyDefault(next, "/opt/brimwell/bin/brimwell");
            EXPECT_FALSE(std::filesystem::exists(Paths::autostartFile())) << c.what;
        } else {
            EXPECT_EQ(test::readFile(Paths::autostartFile()), entryBefore) << c.what;
        }
    }
}

}  // namespace
}  // namespace brimwell::platform
