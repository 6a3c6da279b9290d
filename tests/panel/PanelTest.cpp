/*
 * Drives the whole panel through PanelScene. Each test writes files into the temporary home (the
 * tool's settings, the reported limits, session logs, a history file) or sets switches in the
 * defaults, then opens the panel and compares the shown texts. The checks rely on the order
 * PanelScene::texts returns: the header's title and scan time come first, then each section's
 * texts. Switches changed after opening take effect once pending events run, so changes are
 * followed by processEvents before the texts are read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QLayout>
#include <QPushButton>
#include <QToolButton>

#include "LogLines.h"
#include "PanelScene.h"
#include "platform/SettingsKeys.h"
#include "statusline/StatusLineSetup.h"
#include "statusline/StatusLineTexts.h"

using brimwell::test::PanelScene;
using brimwell::test::ReplyLine;
namespace Keys = brimwell::platform::SettingsKeys;
namespace Texts = brimwell::statusline::StatusLineTexts;
using Strings = std::vector<std::string>;

namespace {

// The fixed time every PanelScene reports; reset times and log timestamps are placed relative to
// it.
constexpr double now = PanelScene::now;
// The prompt's first line and its button text, shared by the set-up cases.
const std::string needsScript =
    "To show your 5-hour and weekly plan usage, Claude Code needs a small status line script.";
const std::string setUp = "Set up automatically";
// Settings whose status line command points at the installed script; the panel treats this as
// already set up.
const std::string installedSettings =
    R"({"statusLine": {"type": "command", "command": "~/.claude/quillmark-statusline.sh"}})";
// The expected note when there are no session logs, with a count of 0.
const std::string tokenNote =
    "Token counts come from Claude Code's logs on this computer (0 session files); other devices "
    "and "
    "claude.ai aren't included.";

// True when the exact text is among the shown texts; partial matches do not count.
bool contains(const Strings& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

}  // namespace

// Each case prepares the home or the defaults before opening, then compares the set-up prompt's
// full list of texts, button included. An empty expected list would mean the prompt is hidden.
TEST(Panel, SetupPromptFollowsTheStatusLineState) {
    const struct {
        const char* name;
        std::function<void(PanelScene&)> prepare;
        Strings prompt;
        // Checked only for cases whose prompt includes the button. "[1]" is valid JSON but not an
        // object, and in that case the button is shown disabled.
        bool buttonEnabled = true;
    } cases[] = {
        {"none", [](PanelScene&) {}, {needsScript, setUp}},
        {"other",
         [](PanelScene& s) {
             s.home.write(".claude/settings.json", R"({"statusLine": {"command": "my-line"}})");
         },
         {needsScript, setUp, "Your current status line is kept and looks the same."}},
        {"unreadable",
         [](PanelScene& s) { s.home.write(".claude/settings.json", "[1]"); },
         {needsScript, setUp},
         false},
        {"decorative flask",
         [](PanelScene& s) { s.defaults.set(Keys::flaskMode, "wisp"); },
         {"The tray is showing a decorative flask (Settings › Flask). If you use Claude "
          "Code, it can show your plan usage instead.",
          needsScript, setUp}},
        {"installed, waiting",
         [](PanelScene& s) { s.home.write(".claude/settings.json", installedSettings); },
         {"Plan usage appears once you've sent a message in Claude Code (in the terminal); it "
          "reports within a minute."}},
        {"installed, reporting nothing",
         [](PanelScene& s) {
             s.home.write(".claude/settings.json", installedSettings);
             // A last-run record from a minute before now that reported none: the script runs, but
             // no limits or budget come with it.
             s.home.write(".claude/quillmark/last-run", std::to_string(now - 60) + " none\n");
         },
         {"Claude Code is connected, but it hasn't reported plan limits or a budget. Send a "
          "message in Claude Code (in the terminal). If nothing appears after that, this account "
          "doesn't share usage with its status line (for example with an API key, Amazon Bedrock "
          "or Google Vertex): set your own limit in Settings instead."}},
        {"managed settings set their own",
         [](PanelScene& s) {
             s.home.write(s.home.managed().filename(), R"({"statusLine": {"command": "corp"}})");
         },
         {needsScript, setUp, Texts::managed}},
        {"installed, managed settings set their own",
         [](PanelScene& s) {
             s.home.write(".claude/settings.json", installedSettings);
             s.home.write(".claude/quillmark/last-run", std::to_string(now - 60) + " none\n");
             s.home.write(s.home.managed().filename(), R"({"statusLine": {"command": "corp"}})");
         },
         {Texts::managed}},
    };
    // Each case gets its own scene, so the files and switches of one case never reach the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PanelScene s;
        c.prepare(s);
        s.open();
        EXPECT_EQ(s.prompt(), c.prompt);
        // Looked up only when the button is expected, because find records a test failure whenever
        // no shown widget has that text.
        if (contains(c.prompt, setUp)) {
            EXPECT_EQ(s.find<QPushButton>(setUp)->isEnabled(), c.buttonEnabled);
        }
    }
}

TEST(Panel, SetUpButtonInstallsAndThePromptTellsTheOutcome) {
    PanelScene s;
    s.open();
    // The click itself writes the tool's settings; nothing else has to run before the file is read
    // back.
    s.find<QPushButton>(setUp)->click();
    EXPECT_NE(
        brimwell::test::readFile(s.home.claude() / "settings.json").find("quillmark-statusline.sh"),
        std::string::npos);
    // Installed with a message and no limits yet: the message is the prompt's only text.
    EXPECT_EQ(s.prompt(), Strings{Texts::installed});

    // A failed install is told in the prompt's last line, under the disabled button.
    PanelScene broken;
    // Unparsable settings, so installing has to fail.
    broken.home.write(".claude/settings.json", "{oops");
    broken.open();
    // Setting this to true is how the test makes the broken scene attempt the install. The prompt
    // then reads: the first line, the button text, and the error as the third text.
    broken.panel->setStatusLine(true);
    const Strings prompt = broken.prompt();
    ASSERT_EQ(prompt.size(), 3u);
    EXPECT_TRUE(prompt[2].starts_with("Couldn't change Claude Code's settings: ")) << prompt[2];
    EXPECT_FALSE(broken.find<QPushButton>(setUp)->isEnabled());
}

// The budget, or an own limit, replaces the plan's two windows with one bar. The session switch is
// turned off in every case to show that it hides nothing here.
TEST(Panel, BudgetShowsOneBarWhateverTheWindowSwitchesSay) {
    const struct {
        const char* name;
        std::function<void(PanelScene&)> prepare;
        Strings expected;  // title, value, caption, note
    } cases[] = {
        {"reported",
         [](PanelScene& s) {
             // With 1.5 of 20 used and 7.5 %, the value rounds to "8%".
             s.writeLimits(R"({"budget": {"used_percentage": 7.5, "used": 1.5, "limit": 20,
                 "period": "month", "unit": "USD"}, "captured": )" +
                           std::to_string(now - 120) + "}");
         },
         {"This month's budget", "8%", "$1.50 of $20",
          "Your Claude Code reports a spending budget instead of 5-hour and weekly limits, so "
          "the tray shows one bottle: how much of the budget is used. Read from your status "
          "line 2 minutes ago; it updates while Claude Code is open."}},
        {"own, in tokens",
         [](PanelScene& s) {
             s.defaults.set(Keys::ownOn, true);
             // Amounts in tokens are counted in millions, so 5.0 becomes "5.0M tokens". With no
             // period set, the limit is daily.
             s.defaults.set(Keys::ownAmount, 5.0);
             s.defaults.set(Keys::ownUnit, "tokens");
         },
         {"Your daily limit", "0%", "0 of 5.0M tokens",
          "Your own limit from Settings: Claude Code use on this computer. The tray shows one "
          "bottle for it."}},
        {"own, in dollars",
         [](PanelScene& s) {
             // With no unit set, the amount is in dollars; "week" makes the title "Your weekly
             // limit".
             s.defaults.set(Keys::ownOn, true);
             s.defaults.set(Keys::ownAmount, 5.0);
             s.defaults.set(Keys::ownPeriod, "week");
         },
         {"Your weekly limit", "0%", "about $0 of $5",
          "Your own limit from Settings: Claude Code use on this computer, in dollars estimated at "
          "Anthropic's list prices (your real bill can differ). The tray shows one bottle "
          "for it."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PanelScene s;
        c.prepare(s);
        s.defaults.set(Keys::showPlanSession, false);
        s.open();
        const Strings shown = s.texts();
        // Seven texts are needed: the two header texts, the title, value and caption, the note,
        // and at least one more.
        ASSERT_GE(shown.size(), 7u);
        // The header's title and time, then the budget bar and its note.
        EXPECT_EQ(Strings(shown.begin() + 2, shown.begin() + 4),
                  (Strings{c.expected[0], c.expected[1]}));
        // Only the caption's start is compared, since anything after the amount depends on the
        // case.
        EXPECT_TRUE(shown[4].starts_with(c.expected[2])) << shown[4];
        EXPECT_EQ(shown[5], c.expected[3]);
        EXPECT_FALSE(contains(shown, "This week"));
    }
}

// The five-hour window is reported, but the weekly one is missing. The pace is worked out as
// follows: 3h 5m (11,100 s) of the 18,000 s window are left, so 6,900 s have run for 41.5 %. The
// remaining 58.5 % then takes 58.5 / 41.5 × 6,900 ≈ 9,727 s. That is about 2h 42m after 11:06:40
// AM, which gives "1:48 PM".
TEST(Panel, WindowsShowTheirSharesAndADashForOneNotReported) {
    PanelScene s;
    s.writeLimits(R"({"rate_limits": {"five_hour": {"used_percentage": 41.5, "resets_at": )" +
                  std::to_string(now + 3 * 3600 + 300) + "}}}");
    s.open();
    Strings shown = s.texts();
    ASSERT_GE(shown.size(), 8u);
    EXPECT_EQ(Strings(shown.begin() + 2, shown.begin() + 7),
              (Strings{"Current session (5 hours)", "42%",
                       "resets in 3h 5m · at this pace, limit reached at 1:48\u202fPM", "This week",
                       "—"}));
    // The notes under the bars follow the missing week's dash.
    EXPECT_TRUE(shown[7].starts_with("Tray dials: left = 5 hours, right = week;")) << shown[7];
    EXPECT_FALSE(contains(shown, needsScript));

    // With the session bar and the notes switched off, the week's dash is followed directly by the
    // token heading.
    s.defaults.set(Keys::showPlanSession, false);
    s.defaults.set(Keys::showNotes, false);
    QApplication::processEvents();
    shown = s.texts();
    EXPECT_EQ(Strings(shown.begin() + 2, shown.begin() + 5),
              (Strings{"This week", "—", "Tokens on this computer"}));
}

TEST(Panel, PaceFollowsTheResetTextUntilSwitchedOff) {
    PanelScene s;
    // Half of each window has run: the 5-hour one is on pace for 60 %, the week heads over.
    s.writeLimits(R"({"rate_limits": {"five_hour": {"used_percentage": 30, "resets_at": )" +
                  std::to_string(now + 9000) +
                  R"(}, "seven_day": {"used_percentage": 65, "resets_at": )" +
                  std::to_string(now + 302400) + "}}}");
    // The week is handled the same way: 302,400 s remain of 604,800, so half has run, and 65 %
    // doubles to 130 %. This uses the "limit reached" wording. The remaining 35 % takes 35 / 65 ×
    // 302,400 ≈ 162,831 s, or about 45h 14m, which lands at Tuesday 8:20 AM.
    s.open();
    // Half of the 18,000 s window has run at 30 %, so the pace is 30 × 2 = 60 %. Below 100 % the
    // wording is "on pace for".
    EXPECT_TRUE(s.shows("resets in 2h 30m · on pace for 60%"));
    EXPECT_TRUE(
        s.shows("resets Wed 11:06\u202fPM · at this pace, limit reached at Tue\u00a08:20\u202fAM"));

    // With pace off, only the reset texts are left.
    s.defaults.set(Keys::showPace, false);
    QApplication::processEvents();
    EXPECT_TRUE(s.shows("resets in 2h 30m"));
    EXPECT_TRUE(s.shows("resets Wed 11:06\u202fPM"));

    // A budget with a window length has a pace too.
    PanelScene budget;
    // The budget's window is 2,592,000 s and 1,296,000 s remain, so half has run: 20 % paces to 40
    // %. Without the window length there would be no pace to work out.
    budget.writeLimits(R"({"budget": {"used_percentage": 20, "used": 4, "limit": 20,
        "period": "month", "window": 2592000, "unit": "USD", "resets_at": )" +
                       std::to_string(now + 1296000) + "}}");
    budget.open();
    EXPECT_TRUE(budget.shows("$4 of $20 · resets Mon, Jun 30, 11:06\u202fAM · on pace for 40%"));
}

// The token heading, its note and the chart heading show while any of the rows, the chart or the
// models list is on. The period rows show only when no switch is off.
TEST(Panel, SwitchesDecideWhichBlocksShow) {
    const std::vector<std::string_view> periods{Keys::showTokens5h, Keys::showToday,
                                                Keys::showWeek7, Keys::showAllTime};
    const struct {
        const char* name;
        std::vector<std::string_view> off;
        bool heading, note;
    } cases[] = {
        {"all on", {}, true, true},
        {"no period rows, chart and models on", periods, true, true},
        {"no rows, no chart, no models",
         {Keys::showTokens5h, Keys::showToday, Keys::showWeek7, Keys::showAllTime, Keys::showChart,
          Keys::showModels},
         false,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PanelScene s;
        // Switches are set before opening, so the first layout already follows them.
        for (auto key : c.off) s.defaults.set(key, false);
        s.open();
        const Strings shown = s.texts();
        EXPECT_EQ(contains(shown, "Tokens on this computer"), c.heading);
        EXPECT_EQ(contains(shown, tokenNote), c.note);
        EXPECT_EQ(contains(shown, "Per day (total tokens)"), c.heading);
        for (const char* row : {"Last 5 hours", "Today", "Last 7 days", "All time"})
            EXPECT_EQ(contains(shown, row), c.off.empty()) << row;
    }

    // Everything off: the header alone.
    PanelScene s;
    // Every key whose name starts with "show." is switched off, so no future switch can slip past
    // the check.
    for (const auto& key : brimwell::platform::SettingsKeys::all)
        if (key.name.starts_with("show.")) s.defaults.set(key.name, false);
    s.open();
    // The header keeps only its title and the scan time.
    EXPECT_EQ(s.texts(), (Strings{"Claude Code usage", "11:06\u202fAM"}));
    // The height follows the content: the header row and the padding, nothing else.
    EXPECT_EQ(s.panel->sizeHint().height(), s.panel->layout()->itemAt(0)->sizeHint().height() + 28);
}

// The list by model covers the last 7 days, today and the six before it, not today alone.
TEST(Panel, ModelsOfTheLastSevenDays) {
    // Only the first two replies fall within the last 7 days; the third is 8 days old and must not
    // be listed.
    PanelScene s;
    struct Reply {
        const char* model;
        const char* timestamp;
    };
    std::string lines;
    int n = 0;
    for (const Reply& r : {Reply{"claude-opus-4-5", "2025-06-15T15:00:00.000Z"},       // today
                           Reply{"claude-haiku-4-5", "2025-06-12T15:00:00.000Z"},      // 3 days ago
                           Reply{"claude-sonnet-4-5", "2025-06-07T15:00:00.000Z"}}) {  // 8 days
        ReplyLine reply;
        // Each reply gets its own id and request id, so the three lines are three different
        // replies.
        reply.id = "msg_" + std::to_string(++n);
        reply.requestId = "req_" + std::to_string(n);
        reply.model = r.model;
        reply.timestamp = r.timestamp;
        lines += reply.line();
    }
    s.home.write(".claude/projects/p/s.jsonl", lines);
    s.open();
    const Strings shown = s.texts();
    EXPECT_TRUE(contains(shown, "claude-opus-4-5"));
    EXPECT_TRUE(contains(shown, "claude-haiku-4-5"));
    EXPECT_FALSE(contains(shown, "claude-sonnet-4-5"));
}

// The shown labels below `root` from top to bottom, then left to right: the reading order.
Strings readingOrder(QWidget* root) {
    // Each label's top-left corner in root's coordinates, paired with its text.
    std::vector<std::pair<QPoint, std::string>> at;
    for (const QLabel* l : root->findChildren<QLabel*>())
        if (l->isVisibleTo(root) && !l->text().isEmpty())
            at.emplace_back(l->mapTo(root, QPoint(0, 0)), l->text().toStdString());
    // Rows first, then columns. This makes the order independent of the order in which
    // findChildren returns the widgets.
    std::sort(at.begin(), at.end(), [](const auto& a, const auto& b) {
        return std::pair(a.first.y(), a.first.x()) < std::pair(b.first.y(), b.first.x());
    });
    Strings out;
    for (const auto& [point, text] : at) out.push_back(text);
    return out;
}

// For a screen too short for it, the panel spreads into two columns, each as wide as the one
// column, and comes back from them exactly as it was.
TEST(Panel, SpreadsIntoTwoColumnsAndBack) {
    // One reported window and one reply, so both the usage view and the settings view have content
    // to spread.
    PanelScene s;
    s.writeLimits(R"({"rate_limits": {"five_hour": {"used_percentage": 41.5, "resets_at": )" +
                  std::to_string(now + 3 * 3600 + 300) + "}}}");
    ReplyLine reply;
    reply.timestamp = "2025-06-15T15:00:00.000Z";
    s.home.write(".claude/projects/p/s.jsonl", reply.line());
    // Shown, so that the sections' own layouts place their parts too.
    const auto layOut = [&] {
        s.panel->show();
        s.panel->resize(s.panel->sizeHint());
        s.panel->layout()->activate();
        QApplication::processEvents();
    };
    // The usage view is checked first, then the settings view, in the same scene, which is opened
    // only once.
    for (bool editing : {false, true}) {
        if (!s.panel) s.open();
        s.panel->setEditing(editing);
        layOut();
        // The single-column size and order are saved, to be compared after going back from two
        // columns.
        const QSize one = s.panel->sizeHint();
        const Strings order = readingOrder(s.panel.get());
        EXPECT_EQ(one.width(), brimwell::panel::Panel::width);

        s.panel->setColumns(2);
        layOut();
        const QSize two = s.panel->sizeHint();
        EXPECT_EQ(two.width(), 2 * brimwell::panel::Panel::width);
        // The two-column layout must save more than a quarter of the height.
        EXPECT_LT(two.height(), one.height() * 3 / 4) << (editing ? "settings" : "usage");
        // The second column starts at the panel's middle, as wide as the first.
        const char* secondColumn = editing ? "Tokens on this computer" : "Per day (total tokens)";
        const auto* heading = s.find<QLabel>(secondColumn);
        ASSERT_NE(heading, nullptr);
        // The second column begins 14 pixels past one panel width.
        EXPECT_EQ(heading->mapTo(s.panel.get(), QPoint(0, 0)).x(),
                  brimwell::panel::Panel::width + 14)
            << secondColumn;

        // Going back to one column must restore both the exact size and the reading order.
        s.panel->setColumns(1);
        layOut();
        EXPECT_EQ(s.panel->sizeHint(), one);
        EXPECT_EQ(readingOrder(s.panel.get()), order);
    }
}

// The models list is missing before any reply exists, so its appearance later shows a redraw.
TEST(Panel, RedrawsOnPublicationsAndOnSettingsWrittenElsewhere) {
    PanelScene s;
    s.open();
    EXPECT_FALSE(contains(s.texts(), "By model, last 7 days"));

    // Counts not set here (cache write 30, cache read 40, the dated model name) are the reply's
    // defaults. 1,200 input tokens show as "1K".
    ReplyLine reply;
    reply.timestamp = "2025-06-15T15:00:00.000Z";  // a few minutes before now
    reply.input = 1200;
    reply.output = 34'000;
    s.home.write(".claude/projects/p/s.jsonl", reply.line());
    // The scan is asked for by hand, and published runs its queued post and the redraw it
    // triggers.
    s.store->scan();
    s.published();
    Strings shown = s.texts();
    EXPECT_TRUE(contains(shown, "in 1K · out 34K · cache write 30 · cache read 40"));
    EXPECT_TRUE(contains(shown, "By model, last 7 days"));
    EXPECT_TRUE(contains(shown, "claude-sonnet-4-5-20250929"));
    EXPECT_TRUE(contains(shown, "1 reply"));
    EXPECT_TRUE(contains(shown,
                         "Token counts come from Claude Code's logs on this computer (1 session "
                         "file); other devices and claude.ai aren't included."));

    // Another process switches the chart off; the file watch notices it.
    brimwell::platform::Defaults other(brimwell::platform::Paths::settingsFile());
    // The other Defaults writes to the same settings file. s.defaults only sees the change after
    // reloadIfChanged.
    other.set(Keys::showChart, false);
    // This is an ASSERT, because if the reload finds no change, the chart check below would test
    // nothing.
    ASSERT_TRUE(s.defaults.reloadIfChanged());
    QApplication::processEvents();
    EXPECT_FALSE(contains(s.texts(), "Per day (total tokens)"));
}

TEST(Panel, HeaderSwapsBetweenUsageAndSettings) {
    PanelScene s;
    s.open();
    // The three header buttons in order: refresh, settings and quit, as their tooltips show.
    auto buttons = s.panel->findChildren<QToolButton*>();
    ASSERT_EQ(buttons.size(), 3);
    EXPECT_EQ(buttons[0]->toolTip(), "Refresh");
    EXPECT_EQ(buttons[2]->toolTip(), "Quit Brimwell");
    Strings shown = s.texts();
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[0], "Claude Code usage");
    // The second header text is the time of the first scan, which is the scene's fixed now.
    EXPECT_EQ(shown[1], "11:06\u202fAM");  // the first scan's time, in New York

    // The middle button toggles settings: its tooltip becomes "Done", and the title replaces the
    // usage heading.
    buttons[1]->click();
    EXPECT_EQ(buttons[1]->toolTip(), "Done");
    shown = s.texts();
    EXPECT_EQ(shown[0], "Settings");
    EXPECT_NE(shown[1], "11:06\u202fAM");
    // Reopening keeps the settings open.
    s.panel->aboutToShow();
    // A settings view left open is still open after aboutToShow runs again.
    EXPECT_EQ(s.texts()[0], "Settings");

    buttons[1]->click();
    EXPECT_EQ(s.texts()[0], "Claude Code usage");
    EXPECT_EQ(buttons[1]->toolTip(), "Settings");

    bool quit = false;
    // Quitting is only signalled; the test checks that the signal fires when the button is
    // clicked.
    QObject::connect(s.panel.get(), &brimwell::panel::Panel::quitRequested, [&] { quit = true; });
    buttons[2]->click();
    EXPECT_TRUE(quit);
}

// Two replies of 1M input tokens each, at $3 per million. One lives under a project folder whose
// path exists, the other under a folder whose path does not.
TEST(Panel, ProjectListAndCostsFollowTheirSwitches) {
    PanelScene s;
    std::filesystem::create_directories(s.home.path() / "src/my-app");
    // The folder name Claude Code gives that path.
    std::string folder = (s.home.path() / "src/my-app").string();
    // Every character that is not a letter or digit becomes '-', so the folder name can be mapped
    // back to the path.
    for (char& c : folder)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '-';
    // Output and cache counts are zeroed so the cost is the input alone: 1,000,000 × $3 / 1M = $3.
    ReplyLine a;  // a million input tokens at $3 a million
    a.timestamp = "2025-06-15T14:00:00.000Z";
    a.model = "claude-sonnet-4-5";
    a.input = 1'000'000;
    a.output = a.cacheWrite = a.cacheRead = 0;
    s.home.write(".claude/projects/" + folder + "/s.jsonl", a.line());
    // A copy with its own id and an earlier timestamp, still inside the last 7 days.
    ReplyLine b = a;
    b.id = "msg_2";
    b.timestamp = "2025-06-10T14:00:00.000Z";
    s.home.write(".claude/projects/-nowhere-else/t.jsonl", b.line());
    s.open();
    // Off by default: neither the list nor a cost.
    EXPECT_FALSE(s.shows("By project, last 7 days"));
    EXPECT_FALSE(s.shows("1.0M · $3"));
    // The all-time row is dated from the earliest reply, which is b.
    EXPECT_TRUE(s.shows("All time, since Jun 10, 2025"));

    // Both switches are off by default and are turned on after opening, to check that the redraw
    // follows them.
    s.defaults.set(Keys::showProjects, true);
    s.defaults.set(Keys::showCost, true);
    QApplication::processEvents();
    const Strings shown = s.texts();
    const auto at = std::find(shown.begin(), shown.end(), "By project, last 7 days");
    ASSERT_NE(at, shown.end());
    // Under the by-model list; a folder whose path exists shows as that path.
    EXPECT_LT(std::find(shown.begin(), shown.end(), "By model, last 7 days"), at);
    // The four texts after the heading are two pairs of a project's name and its total. The folder
    // whose path does not exist keeps its folder name.
    const Strings rows(at + 1, at + 5);
    EXPECT_EQ(rows, (Strings{"-nowhere-else", "1.0M · $3", (s.home.path() / "src/my-app").string(),
                             "1.0M · $3"}));
    // Both replies add up in the totals and the models list: 2.0M tokens and $6.
    EXPECT_TRUE(s.shows("2 replies · est. $6"));
    EXPECT_TRUE(s.shows("claude-sonnet-4-5"));
    EXPECT_TRUE(s.shows("2.0M · $6"));
}

TEST(Panel, WhatWentWrongWithTheHistoryIsSaidInOneOpening) {
    PanelScene s;
    // 4096 bytes of 'x' cannot be read as the history database.
    s.home.write(".local/share/brimwell/history.sqlite", std::string(4096, 'x'));
    s.open();
    const auto said = [&] {
        for (const auto& t : s.texts())
            if (t.find("history.sqlite.broken-") != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(said());
    // On the second opening the message about the broken history file is gone; it is said only
    // once.
    s.panel->aboutToShow();  // opened again
    QApplication::processEvents();
    EXPECT_FALSE(said());
}
