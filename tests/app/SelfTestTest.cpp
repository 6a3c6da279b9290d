/*
 * Tests the self-test run that steps through dial settings and checks the tray item. It covers the
 * text of one sample line, putting changed settings back when the run ends or is destroyed early,
 * and a full run against a fake tray that answers late. The full run drives the SelfTest with the
 * Qt event loop, waiting on its quit callback, and then reads back what it wrote to a temporary
 * FILE.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <cmath>
#include <optional>

#include "app/SelfTest.h"
#include "platform/Paths.h"
#include "platform/Setting.h"
#include "platform/SettingsKeys.h"
#include "support/FakeStatusItem.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

namespace brimwell::app {
namespace {

TEST(SelfTestTest, SampleLines) {
    // The fields are name, seconds since start, dials wanted, then the dials pictured, placeholder
    // width and button width.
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
    // SelfTest needs a Qt application object, even though this test drives the steps by hand.
    QCoreApplication application(argc, nullptr);
    test::TempHome home;
    // The text matches what Defaults writes, so the file can be compared byte for byte after a
    // restore.
    const std::string mine =
        "{\n  \"dial.week\": false,\n  \"flask.mode\": \"fill\",\n"
        "  \"show.chart\": false\n}\n";
    test::FakeStatusItem item;
    std::FILE* out = std::tmpfile();
    // A whole run ends at step 11, quits once and restores. A run cut short at step 4 keeps its
    // changes until the SelfTest is destroyed.
    for (const bool whole : {true, false}) {
        SCOPED_TRACE(whole ? "to its end" : "cut short");
        home.write(".config/brimwell/settings.json", mine);
        platform::Defaults defaults(platform::Paths::settingsFile());
        int quits = 0;
        // std::optional lets reset() destroy the SelfTest at a chosen moment.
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
    // This key changes while the run is in progress; after destruction it stays in the file beside
    // the restored keys.
    defaults.set("dial.session", false);
    selfTest.reset();
    EXPECT_EQ(test::readFile(platform::Paths::settingsFile()),
              "{\n  \"dial.session\": false,\n  \"dial.week\": false,\n"
              "  \"flask.mode\": \"fill\",\n  \"show.chart\": false\n}\n");
    std::fclose(out);
}

// The whole run against a tray that answers each change late, as a host that takes icons in
// slowly on a busy machine: one that then keeps the dials is waited for, one that loses a dial
// again soon after is reported.
TEST(SelfTestTest, WaitsForASlowTrayAndReportsOneThatGoesWrongAgain) {
    int argc = 0;
    QCoreApplication application(argc, nullptr);
    namespace Keys = platform::SettingsKeys;
    struct Case {
        const char* name;
        bool losesOne;  // a moment after showing the dials asked for, shows one fewer
        int mismatches;
    };
    // When a dial is lost every time, each of the 11 sample lines is flagged.
    for (const Case& c : {Case{"keeps them", false, 0}, Case{"loses one", true, 11}}) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        platform::Defaults defaults(platform::Paths::settingsFile());
        test::FakeStatusItem item;
        // Draws a transparent strip sized for that many dials at the item's pixel scale, or clears
        // the picture when none are wanted.
        auto show = [&](int dials) {
            if (dials <= 0) return item.setPicture({}, 0);
            const QSizeF pixels = drawing::dialsSize(dials) * item.pixelScale;
            QImage strip(static_cast<int>(std::ceil(pixels.width())),
                         static_cast<int>(std::ceil(pixels.height())),
                         QImage::Format_ARGB32_Premultiplied);
            strip.fill(Qt::transparent);
            item.setPicture(strip, dials);
        };
        auto asked = [&] {
            return (platform::Setting::flag(defaults, Keys::dialSession) ? 1 : 0) +
                   (platform::Setting::flag(defaults, Keys::dialWeek) ? 1 : 0);
        };
        QTimer late, lost;
        late.setSingleShot(true);
        lost.setSingleShot(true);
        QObject::connect(&late, &QTimer::timeout, [&] {
            show(asked());
            if (c.losesOne) lost.start(150);
        });
        QObject::connect(&lost, &QTimer::timeout, [&] { show(asked() - 1); });
        // Each settings change cancels a pending loss and restarts the late answer, so only the
        // last change is answered, 150 ms later.
        const auto subscription = defaults.observe([&] {
            lost.stop();
            late.start(150);
        });

        std::FILE* out = std::tmpfile();
        bool quit = false;
        SelfTest selfTest(
            defaults, item, [&] { quit = true; }, out);
        selfTest.start();
        // The run is given up to 300,000 ms, five minutes.
        ASSERT_TRUE(test::waitFor([&] { return quit; }, 300'000));
        // The output is read back from the start of the temporary file.
        std::rewind(out);
        std::string text;
        for (int ch; (ch = std::fgetc(out)) != EOF;) text += static_cast<char>(ch);
        std::fclose(out);

        auto count = [&](const std::string& what) {
            int n = 0;
            for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
                ++n;
            return n;
        };
        // Eleven sample lines are written in both cases; only the number flagged differs.
        EXPECT_EQ(count(": want "), 11) << text;
        EXPECT_EQ(count("MISMATCH"), c.mismatches) << text;
        // The run ends with a final done line.
        EXPECT_TRUE(text.ends_with("SELFTEST done\n")) << text;
    }
}

}  // namespace
}  // namespace brimwell::app
