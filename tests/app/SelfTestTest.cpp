#include <gtest/gtest.h>

#include <QCoreApplication>
#include <optional>

#include "app/SelfTest.h"
#include "platform/Paths.h"
#include "support/FakeStatusItem.h"
#include "support/TempHome.h"

namespace brimwell::app {
namespace {

TEST(SelfTestTest, SampleLines) {
    EXPECT_EQ(SelfTest::line("claude both", 0.05, 2, {2, 38, 38}),
              "SELFTEST claude both +0.05s: want 2, picture 2, placeholder 38pt, button 38pt\n");
    EXPECT_EQ(
        SelfTest::line("wisp session off", 0.4, 1, {1, 18, 24}),
        "SELFTEST wisp session off +0.4s: want 1, picture 1, placeholder 18pt, button 24pt\n");
    // A budget shows as one dial where the switches ask for two.
    EXPECT_EQ(SelfTest::line("claude both", 1.2, 2, {1, 18, 18}),
              "SELFTEST claude both +1.2s: want 2, picture 1, placeholder 18pt, button 18pt"
              "   <-- MISMATCH\n");
}

TEST(SelfTestTest, PutsTheSettingsItChangedBackAtItsEndAndWhenCutShort) {
    int argc = 0;
    QCoreApplication application(argc, nullptr);
    test::TempHome home;
    const std::string mine =
        "{\n  \"dial.week\": false,\n  \"flask.mode\": \"fill\",\n"
        "  \"show.chart\": false\n}\n";
    test::FakeStatusItem item;
    std::FILE* out = std::tmpfile();
    for (const bool whole : {true, false}) {
        SCOPED_TRACE(whole ? "to its end" : "cut short");
        home.write(".config/brimwell/settings.json", mine);
        platform::Defaults defaults(platform::Paths::settingsFile());
        int quits = 0;
        std::optional<SelfTest> selfTest;
        selfTest.emplace(
            defaults, item, [&] { ++quits; }, out);
        const size_t last = whole ? 11 : 4;
        for (size_t step = 0; step <= last; ++step) selfTest->run(step);
        if (whole) {
            EXPECT_EQ(quits, 1);
            EXPECT_EQ(test::readFile(platform::Paths::settingsFile()), mine);
        } else {
            EXPECT_NE(test::readFile(platform::Paths::settingsFile()), mine);
        }
        selfTest.reset();  // as when the program is ended by a signal
        EXPECT_EQ(test::readFile(platform::Paths::settingsFile()), mine);
    }

    // A key the user changes meanwhile keeps the user's value.
    home.write(".config/brimwell/settings.json", mine);
    platform::Defaults defaults(platform::Paths::settingsFile());
    std::optional<SelfTest> selfTest;
    selfTest.emplace(
        defaults, item, [] {}, out);
    selfTest->run(0);
    defaults.set("dial.session", false);
    selfTest.reset();
    EXPECT_EQ(test::readFile(platform::Paths::settingsFile()),
              "{\n  \"dial.session\": false,\n  \"dial.week\": false,\n"
              "  \"flask.mode\": \"fill\",\n  \"show.chart\": false\n}\n");
    std::fclose(out);
}

}  // namespace
}  // namespace brimwell::app
