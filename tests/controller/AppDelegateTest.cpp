#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <utility>

#include "../usage/LogLines.h"
#include "controller/AppDelegate.h"
#include "platform/Paths.h"
#include "platform/SettingsKeys.h"
#include "statusline/StatusLineSetup.h"
#include "support/FakeStatusItem.h"
#include "support/ManualLoop.h"
#include "support/PseudoLocale.h"
#include "support/TempHome.h"

namespace brimwell::controller {
namespace {

namespace Keys = platform::SettingsKeys;

struct AppDelegateTest : ::testing::Test {
    test::TempHome home;
    test::ManualLoop loop;
    platform::Defaults defaults{platform::Paths::settingsFile()};
    double now = 1'750'000'000;
    bool reduceMotion = false;
    int toggles = 0;
    test::FakeStatusItem item;
    std::optional<usage::Store> store;
    std::optional<AppDelegate> app;

    // Creates the store (which reads the limits file at once) and the controller, and runs
    // the store's first publication.
    void launch() {
        store.emplace(loop, defaults, [this] { return now; });
        published();
        app.emplace(
            item, *store, defaults, loop,
            AppDelegate::Environment{[this] { return now; }, [this] { return reduceMotion; },
                                     [this](const QRect&) { ++toggles; },
                                     platform::Locale("en_US", "America/New_York")});
        app->start();
    }
    void published() {
        ASSERT_TRUE(loop.waitForPost(30));
        loop.runPending();
    }
    void writeLimits(const std::string& json) { home.write(".claude/quillmark/limits.json", json); }
    // The store picks up a new limits file at the end of its next scan.
    void rescan() {
        store->scan();
        published();
    }
};

constexpr const char* budgetOnly =
    R"({"budget":{"used_percentage":12.4,"used":1.5,"limit":12,"period":"day","unit":"USD"}})";

TEST_F(AppDelegateTest, ABudgetShowsAsOneDialWhicheverSwitchIsOn) {
    writeLimits(budgetOnly);
    launch();
    EXPECT_EQ(item.dials(), 1);
    EXPECT_EQ(item.placeholderWidth(), drawing::dialsSize(1).width());
    EXPECT_EQ(item.toolTip(), QString("Today's budget: 12% ($1.50 of $12)"));
    EXPECT_EQ(item.dialNames(), (std::vector<QString>{"Today's budget"}));

    defaults.set(Keys::dialSession, false);
    EXPECT_EQ(item.dials(), 1);
    defaults.set(Keys::dialWeek, false);
    EXPECT_FALSE(item.hasPicture()) << "both switches off: the title instead";
}

TEST_F(AppDelegateTest, NothingReportedShowsTwoBlankDialsWhoseWispsMove) {
    launch();
    EXPECT_EQ(item.dials(), 2);
    EXPECT_EQ(item.placeholderWidth(), drawing::dialsSize(2).width());
    EXPECT_TRUE(app->timerFast());
    EXPECT_EQ(loop.timerCount(), 2u) << "the store's timer and one tick timer";
    EXPECT_EQ(item.toolTip(), QString("Brimwell: click to set up plan usage"));

    defaults.set(Keys::animateWaves, false);
    EXPECT_FALSE(app->timerFast());
    EXPECT_EQ(loop.timerCount(), 2u) << "the fast timer is replaced, not added to";
    defaults.set(Keys::animateWaves, true);
    reduceMotion = true;
    app->desktopChanged();
    EXPECT_FALSE(app->timerFast());
}

TEST_F(AppDelegateTest, DecorativeModesDecideLevelTintAndTimer) {
    const struct {
        const char* mode;
        double fill;
        bool reverse;
        bool fast;
        const char* style;  // the frame key's style text for the dials drawn
    } cases[] = {
        {"fill", -5, false, false, "0/-1,0/-1|ss|green"},
        {"fill", -5, true, false, "100/-1,100/-1|ss|green"},
        {"fill", 100, false, true, "100/-1,100/-1|ss|green"},
        {"fill", 150, true, true, "0/-1,0/-1|ss|green"},  // drawn full again
        {"fill", 30, true, true, "70/-1,70/-1|ss|green"},
        {"wisp", 30, false, true, "-1/-1,-1/-1|ss|"},
        {"other", 30, false, true, "30/-1,30/-1|ss|"},
    };
    launch();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.fill));
        defaults.set(Keys::flaskMode, c.mode);
        defaults.set(Keys::flaskFill, c.fill);
        defaults.set(Keys::fillReverse, c.reverse);
        now += 2;  // a level that appears arrives first; let that end
        app->tick();
        EXPECT_FALSE(app->arriving());
        EXPECT_EQ(app->timerFast(), c.fast);
        EXPECT_EQ(item.dials(), 2);
        ASSERT_TRUE(app->frameKey());
        EXPECT_EQ(app->frameKey()->style, c.style);
        EXPECT_EQ(item.toolTip(), QString("Brimwell"));
    }
}

TEST_F(AppDelegateTest, AWindowReportedWhileRunningArrivesForOnePointEightSeconds) {
    launch();
    ASSERT_EQ(item.dials(), 2);
    EXPECT_FALSE(app->arriving()) << "dials present at launch do not arrive";

    writeLimits(R"({"rate_limits":{"five_hour":{"used_percentage":40}}})");
    rescan();
    now += 0.1;
    app->tick();
    EXPECT_TRUE(app->arriving());
    EXPECT_TRUE(app->timerFast());
    defaults.set(Keys::animateWaves, false);  // the arrival still runs to its end
    EXPECT_TRUE(app->timerFast());
    EXPECT_EQ(app->cachedFrames(), 0u) << "arrival frames are never cached";

    now += 1.0;
    app->tick();
    EXPECT_TRUE(app->arriving());
    now += 0.9;
    app->tick();
    EXPECT_FALSE(app->arriving());
    EXPECT_FALSE(app->timerFast()) << "waves off, nothing else moves";
    EXPECT_EQ(app->cachedFrames(), 1u);
}

TEST_F(AppDelegateTest, NoArrivalWithoutMotionOrWhenTheDialCountChanges) {
    defaults.set(Keys::dialWeek, false);
    launch();
    writeLimits(R"({"rate_limits":{"five_hour":{"used_percentage":40}}})");
    reduceMotion = true;
    rescan();
    app->desktopChanged();
    EXPECT_FALSE(app->arriving());

    // A window reported again after a reset to nothing, with motion on: an arrival; switching
    // the week dial on during it ends it.
    reduceMotion = false;
    writeLimits("{}");
    rescan();
    app->desktopChanged();
    writeLimits(R"({"rate_limits":{"five_hour":{"used_percentage":40}}})");
    rescan();
    app->tick();
    ASSERT_TRUE(app->arriving());
    defaults.set(Keys::dialWeek, true);
    EXPECT_FALSE(app->arriving());
}

TEST_F(AppDelegateTest, ACycleIsRenderedOnceThenReplayedFromTheCache) {
    launch();  // two blank dials with moving wisps: the fast timer runs
    ASSERT_TRUE(app->timerFast());
    for (int i = 0; i < 40; ++i) app->tick();
    EXPECT_EQ(app->cachedFrames(), 36u);
    const QImage frame5 = item.picture();
    const int frameShown = app->frame();
    for (int i = 0; i < 36; ++i) app->tick();
    EXPECT_EQ(app->frame(), frameShown);
    EXPECT_EQ(item.picture().constBits(), frame5.constBits()) << "the same cached bitmap";

    item.look = drawing::Appearance::dark;  // the panel's colour changed
    app->tick();
    EXPECT_EQ(app->cachedFrames(), 1u) << "a new key starts the cache afresh";
    EXPECT_EQ(app->frameKey()->appearance, drawing::Appearance::dark);

    // Still dials (slow timer): every tick after the first one leaves the item alone.
    defaults.set(Keys::animateWaves, false);
    const int sets = item.pictureSets;
    for (int i = 0; i < 5; ++i) app->tick();
    EXPECT_EQ(item.pictureSets, sets);
    EXPECT_EQ(app->frame(), frameShown + 1 - (frameShown + 1 == 36 ? 36 : 0));
}

TEST_F(AppDelegateTest, BothDialsOffShowTheTitleAndBack) {
    {
        std::filesystem::create_directories(home.claude() / "projects");
        std::ofstream log(home.claude() / "projects" / "a.jsonl");
        test::ReplyLine reply;
        reply.input = 1'234'467;
        char stamp[40];
        const time_t t = static_cast<time_t>(now) - 60;
        std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S.000Z", gmtime(&t));
        reply.timestamp = stamp;
        log << reply.line();
    }
    store.emplace(loop, defaults, [this] { return now; });
    defaults.set(Keys::dialSession, false);
    defaults.set(Keys::dialWeek, false);
    app.emplace(item, *store, defaults, loop,
                AppDelegate::Environment{[this] { return now; },
                                         [] { return false; },
                                         {},
                                         platform::Locale("en_US", "America/New_York")});
    app->start();
    EXPECT_EQ(item.title(), "") << "before the first scan: neither symbol nor title";
    EXPECT_FALSE(item.hasPicture());
    EXPECT_FALSE(item.toolTip());
    published();
    app->tick();
    EXPECT_EQ(item.title(), " 1.2M");
    EXPECT_FALSE(app->timerFast());

    defaults.set(Keys::dialWeek, true);
    EXPECT_EQ(item.title(), "");
    EXPECT_EQ(item.dials(), 1);
    EXPECT_EQ(item.placeholderWidth(), drawing::dialsSize(1).width());
    EXPECT_TRUE(item.toolTip());
    defaults.set(Keys::dialWeek, false);
    EXPECT_FALSE(item.hasPicture());
    EXPECT_EQ(item.placeholderWidth(), 0);
    EXPECT_EQ(item.title(), " 1.2M");
}

// Once a window's reset time has passed, the share reported before it belongs to the window
// that ended: the dial and its tooltip show the new window as empty until a new report comes.
TEST_F(AppDelegateTest, AWindowWhoseResetHasPassedShowsEmpty) {
    writeLimits(R"({"rate_limits":{"five_hour":{"used_percentage":80,"resets_at":)" +
                std::to_string(static_cast<long long>(now) + 60) +
                R"(},"seven_day":{"used_percentage":30}}})");
    launch();
    ASSERT_TRUE(app->frameKey());
    EXPECT_EQ(app->frameKey()->a, 80);
    ASSERT_TRUE(item.toolTip());
    EXPECT_TRUE(item.toolTip()->startsWith("5 hours: 80%, resets in"))
        << item.toolTip()->toStdString();
    now += 61;
    app->tick();
    EXPECT_EQ(app->frameKey()->a, 0);
    EXPECT_EQ(app->frameKey()->b, 30);
    EXPECT_TRUE(item.toolTip()->startsWith("5 hours: 0%,")) << item.toolTip()->toStdString();
    EXPECT_TRUE(item.toolTip()->endsWith("\nWeek: 30%")) << item.toolTip()->toStdString();
}

TEST_F(AppDelegateTest, TooltipTextsAndTheirOneSecondThrottle) {
    writeLimits(R"({"rate_limits":{"five_hour":{"used_percentage":42.5,"resets_at":)" +
                std::to_string(static_cast<long long>(now) + 75 * 60 + 30) + "}}}");
    launch();
    EXPECT_EQ(item.toolTip(),
              QString("5 hours: 43%, resets in 1h 15m, on pace for 57%\nWeek: not reported yet"));
    defaults.set(Keys::showPace, false);
    now += 1;
    app->tick();
    EXPECT_EQ(item.toolTip(), QString("5 hours: 43%, resets in 1h 15m\nWeek: not reported yet"));
    defaults.set(Keys::showPace, true);

    writeLimits(
        R"({"rate_limits":{"five_hour":{"used_percentage":42.5},"seven_day":{"used_percentage":7}}})");
    const int sets = item.tipSets;
    now += 0.5;
    rescan();  // the publication ticks; the key changed: composed at once
    EXPECT_EQ(item.toolTip(), QString("5 hours: 43%\nWeek: 7%"));
    EXPECT_EQ(item.tipSets, sets + 1);
    now += 0.2;
    app->tick();  // same key within the second: left alone
    EXPECT_EQ(item.tipSets, sets + 1);

    defaults.set(Keys::showTooltip, false);  // removed at once, within the second
    EXPECT_FALSE(item.toolTip());
    defaults.set(Keys::showTooltip, true);
    EXPECT_TRUE(item.toolTip());

    // Each dial is named by the words its tooltip line begins with.
    EXPECT_EQ(item.dialNames(), (std::vector<QString>{"5 hours", "Week"}));
    defaults.set(Keys::dialSession, false);
    EXPECT_EQ(item.dialNames(), (std::vector<QString>{"Week"}));
    defaults.set(Keys::dialWeek, false);
    EXPECT_TRUE(item.dialNames().empty()) << "no dials: the title";
    defaults.set(Keys::dialSession, true);
    defaults.set(Keys::dialWeek, true);

    // The item is quiet while the popup is open, so that no tooltip stands over it.
    app->popupShown(true);
    EXPECT_TRUE(item.quiet());
    app->popupShown(false);
    EXPECT_FALSE(item.quiet());
}

TEST_F(AppDelegateTest, TheSetupIsLookedAtTwiceAMinuteAtMost) {
    launch();
    EXPECT_EQ(item.toolTip(), QString("Brimwell: click to set up plan usage"));
    // Installed by hand: the hint follows once 30 seconds have passed.
    home.write(
        ".claude/settings.json",
        R"({"statusLine":{"type":"command","command":"~/.claude/quillmark-statusline.sh"}})");
    ASSERT_EQ(statusline::StatusLineSetup::state().kind,
              statusline::StatusLineSetup::State::Kind::installed);
    now += 29;
    app->tick();
    EXPECT_EQ(item.toolTip(), QString("Brimwell: click to set up plan usage"));
    now += 1;
    app->tick();
    EXPECT_EQ(item.toolTip(),
              QString("Brimwell: waiting for Claude Code to report your plan usage"));
}

TEST_F(AppDelegateTest, TheTooltipAndTheDialsNamesAreInTheUsersLanguage) {
    const test::PseudoLocale pseudo;
    launch();
    const auto nowText = [&](double offset) {
        return std::to_string(static_cast<long long>(now + offset));
    };
    const struct {
        const char* what;
        std::function<void()> step;
        std::vector<QString> names;
    } cases[] = {
        {"the hint to set up", [] {}, {"⟦5 hours⟧", "⟦Week⟧"}},
        {"the hint while waiting",
         [&] {
             home.write(
                 ".claude/settings.json",
                 R"({"statusLine":{"type":"command","command":"~/.claude/quillmark-statusline.sh"}})");
         },
         {"⟦5 hours⟧", "⟦Week⟧"}},
        {"the hint when Claude Code reports nothing",
         [&] { home.write(".claude/quillmark/last-run", nowText(-60) + " none\n"); },
         {"⟦5 hours⟧", "⟦Week⟧"}},
        // The 5-hour window heading for its limit (a reset and a pace), the week not reported.
        {"the windows",
         [&] {
             writeLimits(R"({"rate_limits":{"five_hour":{"used_percentage":80,"resets_at":)" +
                         nowText(2 * 3600) + "}}}");
             rescan();
         },
         {"⟦5 hours⟧", "⟦Week⟧"}},
        {"a budget with its amounts",
         [&] {
             writeLimits(
                 R"({"budget":{"used_percentage":12.4,"used":1.5,"limit":12,"period":"day","unit":"USD","resets_at":)" +
                 nowText(3 * 3600) + "}}");
             rescan();
         },
         {"⟦Today's budget⟧"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.step();
        now += 31;  // past the half minute between looks at the setup
        app->tick();
        ASSERT_TRUE(item.toolTip());
        const std::string tip = item.toolTip()->toStdString();
        EXPECT_EQ(test::unmarked(tip), "") << tip;
        EXPECT_EQ(item.dialNames(), c.names);
    }
    EXPECT_NE(item.toolTip()->indexOf("⟦, ⟧"), -1) << "the reset follows the share";
}

TEST_F(AppDelegateTest, AHiddenItemIsNeitherReadNorDrawn) {
    launch();
    ASSERT_TRUE(app->timerFast());
    item.shown = false;
    const int sets = item.pictureSets, frame = app->frame();
    app->tick();
    app->tick();
    EXPECT_FALSE(app->timerFast());
    EXPECT_EQ(item.pictureSets, sets);
    EXPECT_EQ(app->frame(), frame);

    item.shown = true;
    item.changed();  // the backend tells: shown again
    loop.runPending();
    EXPECT_TRUE(app->timerFast());
    EXPECT_EQ(item.pictureSets, sets + 1);
}

TEST_F(AppDelegateTest, WhereFramesCostTheDesktopTheWavesMoveOnlyAfterAChange) {
    const auto limits = [this](int session) {
        return R"({"rate_limits":{"five_hour":{"used_percentage":)" + std::to_string(session) +
               R"(,"resets_at":)" + std::to_string(static_cast<long long>(now) + 9000) +
               R"(},"seven_day":{"used_percentage":87}}})";
    };
    // Ticks at the fast timer's pace until the timer slows down; how many it took.
    const auto untilStill = [this] {
        int ticks = 0;
        for (; ticks < 200 && app->timerFast(); ++ticks) {
            now += AppDelegate::fastInterval;
            app->tick();
        }
        return ticks;
    };
    item.costly = true;
    writeLimits(limits(42));
    launch();
    // The values are new: one wave cycle, ending on the still frame.
    EXPECT_TRUE(app->timerFast());
    EXPECT_EQ(untilStill(), AppDelegate::framesPerCycle);
    EXPECT_EQ(app->frame(), 0);
    const int sets = item.pictureSets;
    now += 5;
    app->tick();
    EXPECT_EQ(item.pictureSets, sets) << "still dials: nothing new to draw";

    // The 5-hour share moves: one more wave cycle.
    writeLimits(limits(50));
    rescan();  // the publication ticks
    EXPECT_TRUE(app->timerFast());
    EXPECT_EQ(untilStill(), AppDelegate::framesPerCycle);
    now += 60;
    app->tick();
    EXPECT_FALSE(app->timerFast()) << "time passing alone moves nothing";

    // Where frames cost only a repaint, the waves keep moving.
    item.costly = false;
    app->tick();
    EXPECT_TRUE(app->timerFast());
}

TEST_F(AppDelegateTest, ClicksToggleAndAnUnchangedSettingRedrawsNothing) {
    defaults.set(Keys::animateWaves, false);  // still dials: ticks redraw only on change
    launch();
    item.clicked(QRect());
    EXPECT_EQ(toggles, 1);
    const int sets = item.pictureSets, tips = item.tipSets;
    defaults.set(Keys::animateWaves, false);  // notifies; the snapshot stays the same
    EXPECT_EQ(item.pictureSets, sets);
    EXPECT_EQ(item.tipSets, tips);
    defaults.set(Keys::fillReverse, true);
    EXPECT_EQ(item.pictureSets, sets + 1);
}

// Counts the ticks (each asks once whether the item can be seen) and, as a tray row does when it
// is placed, tells of a change from inside the first picture it is given.
struct TellingItem : test::FakeStatusItem {
    mutable int ticks = 0;
    int depth = 0, deepest = 0;
    bool told = false;
    bool visible() const override {
        ++ticks;
        return shown;
    }
    void setPicture(const QImage& strip, int dials) override {
        deepest = std::max(deepest, ++depth);
        FakeStatusItem::setPicture(strip, dials);
        if (!std::exchange(told, true)) changed();
        --depth;
    }
};

TEST_F(AppDelegateTest, APublicationReachesTheItemOnTheNextTurnWithoutTheTimer) {
    defaults.set(Keys::animateWaves, false);  // still dials: the slow timer
    TellingItem telling;
    store.emplace(loop, defaults, [this] { return now; });
    published();
    app.emplace(telling, *store, defaults, loop,
                AppDelegate::Environment{[this] { return now; },
                                         [] { return false; },
                                         {},
                                         platform::Locale("en_US", "America/New_York")});
    app->start();
    EXPECT_EQ(telling.deepest, 1) << "the change told while drawing waits for the tick to end";
    const int drawn = telling.pictureSets;
    loop.runPending();
    EXPECT_EQ(telling.pictureSets, drawn + 1) << "and then draws again";
    EXPECT_EQ(telling.toolTip(), QString("Brimwell: click to set up plan usage"));

    // A new limits file and a new reply: one publication assigns limits, records, file count
    // and time, and the item follows in one tick, the loop's clock standing still.
    writeLimits(R"({"rate_limits":{"five_hour":{"used_percentage":40}}})");
    home.write(".claude/projects/p/s.jsonl", test::ReplyLine().line());
    const int ticks = telling.ticks;
    store->scan();
    published();
    EXPECT_EQ(telling.ticks, ticks + 1);
    EXPECT_EQ(telling.toolTip(), QString("5 hours: 40%\nWeek: not reported yet"));
    EXPECT_EQ(loop.now(), 0);
}

}  // namespace
}  // namespace brimwell::controller
