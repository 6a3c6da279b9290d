/*
 * Exercises the settings section of the panel by acting as a user would and checking the results.
 * A test clicks boxes, moves the slider, picks combo items or types keys, then checks both the
 * widgets and what was stored. The stored side may be the defaults, the settings file, Claude
 * Code's settings.json or the autostart entry. Each test builds a PanelScene subclass that opens
 * the panel in editing mode and finds widgets by label or type. Some tests change LANG,
 * CLAUDE_CONFIG_DIR or file permissions under the scene's home folder and rely on settle() to
 * deliver queued updates before asserting.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

#include "PanelScene.h"
#include "panel/SettingsSection.h"
#include "platform/SettingsKeys.h"
#include "statusline/StatusLineTexts.h"
#include "support/WaitFor.h"

using brimwell::panel::SettingsSection;
using brimwell::platform::Defaults;
using brimwell::test::PanelScene;
using brimwell::test::readFile;
using brimwell::test::waitFor;
namespace Keys = brimwell::platform::SettingsKeys;
namespace Texts = brimwell::statusline::StatusLineTexts;
using Strings = std::vector<std::string>;

namespace {

// Expected whenever the flask mode is not the usage mode; compared as the whole text, so any
// change to the wording in the section must be made here too.
const std::string decorativeNote =
    "No Claude needed: the tray shows a decorative flask. Usage details are still in this "
    "panel.";

// A scene with the settings open.
struct Settings : PanelScene {
    // Editing is switched on so the settings rows exist before any test looks for them by label or
    // type.
    Settings() {
        open();
        panel->setEditing(true);
    }
    bool has(const std::string& text) const { return shows(text); }
    // Indexes the combo boxes in the order findChildren returns them; index 0 is the flask mode
    // and, in fill mode, index 1 is the colour, so a combo box created earlier would shift these.
    QComboBox* picker(int index) const { return panel->findChildren<QComboBox*>()[index]; }
    // A single pass over pending events, enough for the section to react to a changed default or
    // widget before the next check.
    void settle() const { QApplication::processEvents(); }
};

// Types `text` as keystrokes, so the field sees an edit by the user.
void type(QWidget* field, const QString& text) {
    // Each character is sent as a KeyPress with key code 0 and the character as text, so the line
    // edit inserts it as typed input rather than through setText; no key release is sent.
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &press);
    }
}

}  // namespace

// Mode index 0 is usage, 1 is decorative (note shown, no Fill or Colour rows) and 2 is fill, which
// stores "fill" and shows the default level 75% and colour Green.
TEST(SettingsSection, FlaskGroupShowsTheRowsOfTheChosenMode) {
    Settings s;
    QComboBox* mode = s.picker(0);
    EXPECT_EQ(mode->currentText(), "Claude Code usage");
    EXPECT_FALSE(s.has("Fill"));
    EXPECT_FALSE(s.has(decorativeNote));

    mode->setCurrentIndex(2);
    s.settle();
    EXPECT_EQ(s.defaults.text(Keys::flaskMode), "fill");
    EXPECT_TRUE(s.has("Fill"));
    EXPECT_TRUE(s.has("75%"));
    EXPECT_TRUE(s.has("Colour"));
    EXPECT_EQ(s.picker(1)->currentText(), "Green");
    EXPECT_TRUE(s.has(decorativeNote));

    mode->setCurrentIndex(1);
    s.settle();
    EXPECT_FALSE(s.has("Fill"));
    EXPECT_FALSE(s.has("Colour"));
    EXPECT_TRUE(s.has(decorativeNote));
}

// Fill text truncates rather than rounds: 63.9 gives 63% and 4.99 gives 4%. Negatives clamp to 0%
// and values above 100 stay, as in 150%. A value as large as 1e300 shows a dash instead of a
// number.
TEST(SettingsSection, FillTextTruncatesTheStoredLevel) {
    const struct {
        double stored;
        const char* text;
    } cases[] = {{63.9, "63%"}, {75, "75%"},  {150, "150%"},
                 {4.99, "4%"},  {-0.5, "0%"}, {1e300, "—"}};
    for (const auto& c : cases) EXPECT_EQ(SettingsSection::fillText(c.stored), c.text) << c.stored;

    Settings s;
    s.defaults.set(Keys::flaskMode, "fill");
    s.defaults.set(Keys::flaskFill, 63.9);
    s.settle();
    EXPECT_TRUE(s.has("63%"));
    // Only one slider is expected in the panel; its units are hundredths of a percent, so 2050
    // stores 20.5 and shows 20%.
    auto* slider = s.panel->findChild<QSlider*>();
    slider->setValue(2050);  // as a drag would
    s.settle();
    EXPECT_TRUE(s.has("20%"));
    // The write is deferred until the slider settles, so the stored value is polled rather than
    // read at once.
    EXPECT_TRUE(waitFor([&] { return s.defaults.number(Keys::flaskFill) == 20.5; }));
}

// A drag of 31 steps from 3000 to 6000 is shown at each step but written only once, after it
// stops; closing the panel with a move still pending writes it at once.
TEST(SettingsSection, ADragOfTheFillSliderIsWrittenOnceItSettlesOrTheProgramEnds) {
    Settings s;
    s.defaults.set(Keys::flaskMode, "fill");
    s.settle();
    int writes = 0;
    // The returned handle is kept so the observer stays registered; it counts every write of the
    // defaults during the drag.
    const auto counting = s.defaults.observe([&] { ++writes; });
    auto* slider = s.panel->findChild<QSlider*>();
    for (int value = 3000; value <= 6000; value += 100) {
        slider->setValue(value);  // each step of a drag
        s.settle();
    }
    EXPECT_TRUE(s.has("60%")) << "shown while it moves";
    EXPECT_EQ(writes, 0) << "nothing written while it moves";
    // A redraw caused by the section's own change must not reset the slider to the stored value,
    // which is still the old one at this point.
    EXPECT_EQ(slider->value(), 6000) << "another change redraws without moving it back";
    EXPECT_TRUE(waitFor([&] { return writes == 1; }));
    // A fresh Defaults read from the file proves the value reached disk and not only memory: 6000
    // hundredths gives 60.
    EXPECT_EQ(Defaults(s.defaults.file()).number(Keys::flaskFill), 60) << "in the file";

    // Moved and closed at once (the program quits): written on the way out.
    slider->setValue(4000);
    // Destroying the panel must flush the pending move; 4000 hundredths is read back from the file
    // as 40.
    s.panel.reset();
    EXPECT_EQ(Defaults(s.defaults.file()).number(Keys::flaskFill), 40);
}

// Runs under a German locale so the amount uses a decimal comma; LANG is saved first and restored
// after the block, once the scene inside it has been destroyed.
TEST(SettingsSection, OwnLimitRowsAndTheAmountInAGermanLocale) {
    const char* lang = std::getenv("LANG");
    const std::string saved = lang ? lang : "";
    setenv("LANG", "de_DE.UTF-8", 1);
    {
        Settings s;
        const std::string note =
            "Used when Claude Code reports no plan limits or budget (for example with an API key, "
            "Amazon Bedrock or Google Vertex). Counts Claude Code use on this computer; dollars "
            "are "
            "estimated at Anthropic's list prices.";
        EXPECT_TRUE(s.has(note));
        auto* field = s.panel->findChild<QLineEdit*>();
        // The amount field stays hidden until the own limit is switched on.
        EXPECT_FALSE(field->isVisibleTo(s.panel.get()));

        s.find<QCheckBox>("Use my own limit")->click();
        s.settle();
        EXPECT_TRUE(s.defaults.boolean(Keys::ownOn));
        EXPECT_TRUE(field->isVisibleTo(s.panel.get()));
        EXPECT_TRUE(s.has(note));
        // Switching on shows the default amount 10 and stores it at the same time, so the store's
        // budget limit is 10 without any further edit.
        EXPECT_EQ(field->text(), "10");
        // The amount shown is the amount measured: the store finds the own limit at once.
        EXPECT_EQ(s.defaults.number(Keys::ownAmount), 10);
        ASSERT_TRUE(s.store->limits() && s.store->limits()->budget);
        EXPECT_EQ(s.store->limits()->budget->limit, 10);
        // The last two combo boxes are the unit and the period of the own limit.
        const auto pickers = s.panel->findChildren<QComboBox*>();
        EXPECT_EQ(pickers[pickers.size() - 2]->currentText(), "dollars (estimated)");
        EXPECT_EQ(pickers.back()->currentText(), "per day");

        s.defaults.set(Keys::ownAmount, 12.5);
        s.settle();
        // A stored 12.5 is redrawn with the locale's comma as "12,5".
        EXPECT_EQ(field->text(), "12,5");

        // Typed text is parsed with the comma, so "7,25" stores 7.25; the field text is not
        // rewritten after settling, and the trailing "x" leaves the stored value at 7.25.
        field->clear();
        type(field, "7,25");
        EXPECT_EQ(s.defaults.number(Keys::ownAmount), 7.25);
        s.settle();
        EXPECT_EQ(field->text(), "7,25");
        type(field, "x");  // no number: kept in the field, not stored
        EXPECT_EQ(s.defaults.number(Keys::ownAmount), 7.25);
        EXPECT_EQ(field->text(), "7,25x");
    }
    setenv("LANG", saved.c_str(), 1);
}

// The first click installs the status line, writing the script command into settings.json; the
// second removes it and deletes settings.json, since the install created it.
TEST(SettingsSection, StatusLineSwitchRoundTripsClaudeCodesSettings) {
    Settings s;
    auto* box = s.find<QCheckBox>("Status line for plan usage");
    EXPECT_FALSE(box->isChecked());
    EXPECT_TRUE(s.has(Texts::note(brimwell::statusline::StatusLineSetup::State::none())));

    box->click();
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(s.has(Texts::installed));
    const std::string installed = readFile(s.home.claude() / "settings.json");
    EXPECT_NE(installed.find("\"command\": \"~/.claude/quillmark-statusline.sh\""),
              std::string::npos)
        << installed;

    box->click();
    EXPECT_FALSE(box->isChecked());
    EXPECT_TRUE(s.has(Texts::removed));
    // Brimwell had created the file, so removing takes it away again.
    EXPECT_FALSE(std::filesystem::exists(s.home.claude() / "settings.json"));

    // An existing status line keeps the switch usable with a note; settings.json that is not JSON
    // disables the switch and is left alone.
    const struct {
        const char* settings;
        const char* note;
        bool enabled;
    } cases[] = {
        {R"({"statusLine": {"command": "my-line"}})",
         "Turning this on keeps your current status line; it looks the same in Claude Code.", true},
        {"not json", "~/.claude/settings.json couldn't be read, so it's left alone.", false},
    };
    for (const auto& c : cases) {
        Settings t;
        t.home.write(".claude/settings.json", c.settings);
        // The file was written after the scene opened, so the state is read again as when the
        // popup is shown.
        t.panel->aboutToShow();
        auto* line = t.find<QCheckBox>("Status line for plan usage");
        EXPECT_FALSE(line->isChecked()) << c.settings;
        EXPECT_EQ(line->isEnabled(), c.enabled) << c.settings;
        EXPECT_TRUE(t.has(c.note)) << c.settings;
    }
}

// The under lambda returns the text that follows "Change…", or an empty string if that button or
// anything after it is missing.
TEST(SettingsSection, WhatKeepsLogsFromBeingReadIsSaidUnderTheFolder) {
    Settings s;  // no ~/.claude at all
    // The line after the folder's row (its text and the "Change…" button).
    const auto under = [&] {
        const auto texts = s.texts();
        const auto change = std::find(texts.begin(), texts.end(), "Change…");
        return change == texts.end() || change + 1 == texts.end() ? std::string() : change[1];
    };
    EXPECT_EQ(under(), "No Claude Code logs under ~/.claude: the folder doesn't exist");

    // Once a log file exists and the store has scanned, no explanation remains, so the next text
    // is the status line switch's label.
    s.home.write(".claude/projects/p/s.jsonl", "\n");
    s.store->scan();
    s.published();
    EXPECT_EQ(under(), "Status line for plan usage") << "nothing to say";
}

// A removal that restores the settings but cannot delete the script still unchecks the box and
// names what is left, with the system's error text.
TEST(SettingsSection, ARemovalThatLeavesFilesSaysWhich) {
    Settings s;
    auto* box = s.find<QCheckBox>("Status line for plan usage");
    box->click();
    ASSERT_TRUE(s.has(Texts::installed));
    // Something the removal cannot delete, even as root: a folder with a file in it.
    const auto script = s.home.claude() / "quillmark-statusline.sh";
    // The installed script is replaced by a non-empty directory of the same name, which a plain
    // filesystem remove cannot delete.
    std::filesystem::remove(script);
    s.home.write(".claude/quillmark-statusline.sh/inside", "");
    box->click();
    EXPECT_FALSE(box->isChecked()) << "the settings are back";
    EXPECT_TRUE(
        s.has("Your settings are back the way they were, but Brimwell couldn't delete "
              "~/.claude/quillmark-statusline.sh (Directory not empty). Delete what is "
              "left yourself."));
}

TEST(SettingsSection, ClaudeCodesFolderIsShownAndChangedThroughThePicker) {
    Settings s;
    // The shown folder text may contain U+200B characters; they are removed before comparing.
    auto folderLine = [&] {
        for (const std::string& text : s.texts())
            if (text.starts_with("Folder: "))
                return QString::fromStdString(text).remove(QChar(0x200B)).toStdString();
        return std::string();
    };
    auto* box = s.find<QCheckBox>("Status line for plan usage");
    EXPECT_EQ(folderLine(), "Folder: ~/.claude");

    // Another folder where Brimwell's status line is installed already.
    const auto work = s.home.path() / "work" / "claude";
    s.home.write(
        "work/claude/settings.json",
        R"({"statusLine": {"type": "command", "command": "~/work/claude/quillmark-statusline.sh"}})");
    std::filesystem::path asked;
    // pickClaudeDir is called with the current folder and returns the chosen one; nullopt stands
    // for a cancelled picker.
    s.panel->pickClaudeDir = [&](const std::filesystem::path& current) {
        asked = current;
        return std::optional(work);
    };
    // The install happens in ~/.claude first; after moving to a folder where the script is already
    // installed, the box stays checked with the installed note.
    box->click();  // an install in ~/.claude, whose message then belongs to the folder before
    s.find<QPushButton>("Change…")->click();
    EXPECT_EQ(asked, s.home.claude());
    EXPECT_EQ(s.defaults.text(Keys::claudeDir), work.string());
    EXPECT_EQ(folderLine(), "Folder: ~/work/claude");
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(s.has(Texts::note(brimwell::statusline::StatusLineSetup::State::installed())));

    // A folder without settings yet: the note names it.
    s.panel->pickClaudeDir = [&](const std::filesystem::path&) {
        return std::optional(s.home.path() / "other");
    };
    s.find<QPushButton>("Change…")->click();
    EXPECT_FALSE(box->isChecked());
    EXPECT_TRUE(
        s.has("Adds a small script to ~/other and one setting so Claude Code can report "
              "your 5-hour and weekly usage."));

    // Cancelled: nothing changes. Choosing the default folder forgets the choice.
    s.panel->pickClaudeDir = [](const std::filesystem::path&) { return std::nullopt; };
    s.find<QPushButton>("Change…")->click();
    EXPECT_EQ(folderLine(), "Folder: ~/other");
    // Choosing the default folder clears the stored key, and the box is checked again because the
    // earlier install in ~/.claude is still there.
    s.panel->setClaudeDir(s.home.claude());
    EXPECT_FALSE(s.defaults.object(Keys::claudeDir));
    EXPECT_EQ(folderLine(), "Folder: ~/.claude");
    EXPECT_TRUE(box->isChecked());

    // Without a choice, $CLAUDE_CONFIG_DIR names the folder; picked, it is kept, since a start
    // at login may not see the variable.
    const auto variable = s.home.path() / "from-variable";
    // With no stored choice the variable decides the shown folder; once it is set, ~/.claude is no
    // longer the default, so choosing it is stored too.
    setenv("CLAUDE_CONFIG_DIR", variable.c_str(), 1);
    s.panel->aboutToShow();
    EXPECT_EQ(folderLine(), "Folder: ~/from-variable");
    s.panel->setClaudeDir(variable);
    EXPECT_EQ(s.defaults.text(Keys::claudeDir), variable.string());
    s.panel->setClaudeDir(s.home.claude());
    EXPECT_EQ(s.defaults.text(Keys::claudeDir), s.home.claude().string());
}

// A managed settings file with its own status line is reported; installing still checks the box,
// but the note changes to the installed-but-managed text.
TEST(SettingsSection, ManagedStatusLineIsSaidUnderTheSwitch) {
    Settings s;
    s.home.write(s.home.managed().filename(),
                 R"({"statusLine": {"type": "command", "command": "/opt/corp/status"}})");
    s.panel->aboutToShow();
    EXPECT_TRUE(s.has(Texts::managed));
    s.find<QCheckBox>("Status line for plan usage")->click();
    EXPECT_TRUE(s.has(Texts::installedButManaged));
    EXPECT_TRUE(s.find<QCheckBox>("Status line for plan usage")->isChecked());
}

// The box follows the autostart entry on disk. Clicking it writes or removes the entry under the
// config folder. An entry with Hidden=true reads as off when the popup is shown again.
TEST(SettingsSection, OpenAtLoginFollowsTheAutostartEntry) {
    Settings s;
    const auto entry = s.home.config() / "autostart" / "brimwell.desktop";
    auto* box = s.find<QCheckBox>("Open at login");
    EXPECT_FALSE(box->isChecked());

    box->click();
    EXPECT_TRUE(box->isChecked());
    EXPECT_NE(readFile(entry).find("Exec="), std::string::npos);

    // Switched off by the desktop's own settings: shown off when the popup opens again.
    s.home.write(".config/autostart/brimwell.desktop",
                 "[Desktop Entry]\nType=Application\nExec=brimwell\nHidden=true\n");
    s.panel->aboutToShow();
    EXPECT_FALSE(box->isChecked());

    // On and then off again removes the entry file instead of leaving a hidden one.
    box->click();
    box->click();
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(std::filesystem::exists(entry));

    // An entry that cannot be written leaves the box off and says why under it.
    std::filesystem::remove_all(s.home.config() / "autostart");
    s.home.write(".config/autostart", "a file where the folder should be");
    box->click();
    EXPECT_FALSE(box->isChecked());
    const auto texts = s.texts();
    const auto login = std::find(texts.begin(), texts.end(), "Open at login");
    ASSERT_NE(login, texts.end());
    ASSERT_NE(login + 1, texts.end());
    EXPECT_TRUE(login[1].starts_with("Couldn't write " + entry.string() + ": ")) << login[1];

    // Written after all: the reason goes.
    std::filesystem::remove(s.home.config() / "autostart");
    box->click();
    EXPECT_TRUE(box->isChecked());
    // login[1] is still the earlier copy of the reason text, so this checks that the reason is no
    // longer shown.
    EXPECT_FALSE(s.has(login[1]));
}

// Each switch is clicked once and must store the negation of its default as a JSON Boolean; a
// number or string stored instead would fail the comparison.
TEST(SettingsSection, EveryCheckboxWritesItsKeyAndShowsItsDefault) {
    const struct {
        const char* label;
        std::string_view key;
        bool initially;
    } cases[] = {
        {"5-hour dial", Keys::dialSession, true},
        {"Week dial", Keys::dialWeek, true},
        {"Animate waves", Keys::animateWaves, true},
        {"Show what's left (starts full, drains)", Keys::fillReverse, false},
        {"Tooltip on hover", Keys::showTooltip, true},
        {"Current session (5 hours)", Keys::showPlanSession, true},
        {"This week", Keys::showPlanWeek, true},
        {"Pace", Keys::showPace, true},
        {"Warn me at", Keys::notifyLimits, true},
        {"Last 5 hours", Keys::showTokens5h, true},
        {"Today", Keys::showToday, true},
        {"Last 7 days", Keys::showWeek7, true},
        {"All time", Keys::showAllTime, true},
        {"Per-day chart", Keys::showChart, true},
        {"By model", Keys::showModels, true},
        {"By project", Keys::showProjects, false},
        {"Show estimated cost", Keys::showCost, false},
        {"Use my own limit", Keys::ownOn, false},
        {"Explanations", Keys::showNotes, true},
    };
    Settings s;
    for (const auto& c : cases) {
        auto* box = s.find<QCheckBox>(c.label);
        ASSERT_TRUE(box);
        EXPECT_EQ(box->isChecked(), c.initially) << c.label;
        box->click();
        EXPECT_EQ(s.defaults.object(c.key), nlohmann::json(!c.initially)) << c.label;
    }
    // A stored value that is not a Boolean reads as on for the switches that default to on.
    s.defaults.set(Keys::dialWeek, "no");
    s.settle();
    EXPECT_TRUE(s.find<QCheckBox>("Week dial")->isChecked());

    // The tray background picker writes the tray's appearance.
    QComboBox* tray = nullptr;
    // The tray picker is found by its first item; if several matched, the last would win.
    for (auto* box : s.panel->findChildren<QComboBox*>())
        if (box->itemText(0) == "Automatic") tray = box;
    ASSERT_TRUE(tray);
    EXPECT_EQ(tray->currentText(), "Automatic");
    // Named after the bar the tray sits on; "panel" is the popup's own name here.
    EXPECT_EQ(tray->itemText(1), "Light bar");
    tray->setCurrentIndex(2);
    EXPECT_EQ(tray->currentText(), "Dark bar");
    EXPECT_EQ(s.defaults.text(Keys::trayAppearance), "dark");
}

TEST(SettingsSection, WarningShareIsPickedBesideItsSwitch) {
    Settings s;
    EXPECT_TRUE(s.shows("and at 100%"));
    QComboBox* share = nullptr;
    for (auto* box : s.panel->findChildren<QComboBox*>())
        if (box->itemText(0) == "50%") share = box;
    ASSERT_TRUE(share);
    EXPECT_EQ(share->count(), 4);
    EXPECT_EQ(share->currentText(), "80%");
    EXPECT_TRUE(share->isEnabled());
    share->setCurrentIndex(3);
    EXPECT_EQ(s.defaults.object(Keys::notifyAt), nlohmann::json(90.0));

    // Without warnings there is no share to pick; a share stored by hand shows as no choice.
    s.find<QCheckBox>("Warn me at")->click();
    s.defaults.set(Keys::notifyAt, 85);
    s.settle();
    EXPECT_FALSE(share->isEnabled());
    EXPECT_EQ(share->currentIndex(), -1);
}

// The own limit is switched on first so its field and pickers are visible and appear in the Tab
// order.
TEST(SettingsSection, TabVisitsTheControlsInTheirOrderAndEscapeIsLeftToThePopup) {
    Settings s;
    s.defaults.set(Keys::ownOn, true);
    s.settle();
    // The widgets Tab stops at, in the order it stops at them, from the first header button.
    Strings order;
    // The walk starts at the first header tool button and follows the focus chain until it returns
    // there. It keeps only widgets that take Tab focus, are visible within the panel and are
    // enabled. Buttons are labelled by text or tooltip, combo boxes by current text and other
    // widgets by class name.
    QWidget* first = s.panel->findChildren<QToolButton*>().front();
    QWidget* w = first;
    do {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(s.panel.get()) && w->isEnabled()) {
            if (auto* b = qobject_cast<QAbstractButton*>(w))
                order.push_back(b->text().isEmpty() ? b->toolTip().toStdString()
                                                    : b->text().toStdString());
            else if (auto* c = qobject_cast<QComboBox*>(w))
                order.push_back(c->currentText().toStdString());
            else
                order.push_back(w->metaObject()->className());
        }
        w = w->nextInFocusChain();
    } while (w != first);
    EXPECT_EQ(order, (Strings{"Refresh",
                              "Done",
                              "Quit Brimwell",
                              "Claude Code usage",
                              "5-hour dial",
                              "Week dial",
                              "Animate waves",
                              "Show what's left (starts full, drains)",
                              "Tooltip on hover",
                              "Automatic",
                              "Current session (5 hours)",
                              "This week",
                              "Pace",
                              "Warn me at",
                              "80%",
                              "Last 5 hours",
                              "Today",
                              "Last 7 days",
                              "All time",
                              "Per-day chart",
                              "By model",
                              "By project",
                              "Show estimated cost",
                              "Use my own limit",
                              "QLineEdit",
                              "dollars (estimated)",
                              "per day",
                              "Change…",
                              "Status line for plan usage",
                              "Explanations",
                              "Open at login"}));

    // Escape passes every control by, so the popup that hosts the panel closes on it.
    std::vector<QWidget*> controls{first, s.find<QCheckBox>("Week dial"),
                                   s.panel->findChild<QLineEdit*>(), s.picker(0)};
    // Every control, including the line edit and a combo box, must leave Escape unaccepted so it
    // reaches the popup.
    for (QWidget* control : controls) {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(control, &escape);
        EXPECT_FALSE(escape.isAccepted()) << control->metaObject()->className();
    }
}

// The line under the header reports a failed save once, whatever the number of failures, and
// reports an unreadable settings file at once; changes apply in memory either way.
TEST(SettingsSection, LineUnderTheHeaderSaysWhenSettingsAreNotKept) {
    const std::string unreadable =
        "Brimwell can't read its settings file (Is a directory); changes apply until you quit.";
    const std::string readOnly = "Couldn't save settings: the file is read-only";
    auto lines = [](const Settings& s) {
        Strings found;
        for (const auto& t : s.texts())
            if (t.starts_with("Brimwell can't") || t.starts_with("Couldn't save"))
                found.push_back(t);
        return found;
    };
    auto firstBelowTheHeader = [](const Settings& s) {
        const Strings texts = s.texts();
        return texts.size() > 1 ? texts[1] : std::string();  // texts[0] is the title
    };

    Settings s;
    EXPECT_EQ(lines(s), Strings{});
    // Read-only: the first change that cannot be saved shows one line, and so do later ones.
    s.home.write(".config/brimwell/settings.json", "{\"show.today\": false}");
    ::chmod(brimwell::platform::Paths::settingsFile().c_str(), 0444);
    s.defaults.reloadIfChanged();
    s.settle();
    EXPECT_EQ(lines(s), Strings{});
    s.find<QCheckBox>("Week dial")->click();
    s.find<QCheckBox>("By model")->click();
    s.settle();
    EXPECT_EQ(lines(s), Strings{readOnly});
    EXPECT_EQ(firstBelowTheHeader(s), readOnly);
    // The file keeps its earlier content, while the unchecked box shows the change was still
    // applied.
    EXPECT_EQ(readFile(brimwell::platform::Paths::settingsFile()), "{\"show.today\": false}");
    EXPECT_FALSE(s.find<QCheckBox>("By model")->isChecked());  // applies all the same
    // Once a save works again, the line goes.
    ::chmod(brimwell::platform::Paths::settingsFile().c_str(), 0644);
    s.find<QCheckBox>("Today")->click();
    s.settle();
    EXPECT_EQ(lines(s), Strings{});

    // A settings file that cannot be read: said at once, and the file is left as it is.
    std::filesystem::remove(brimwell::platform::Paths::settingsFile());
    std::filesystem::create_directories(brimwell::platform::Paths::settingsFile());
    s.defaults.reloadIfChanged();
    s.settle();
    EXPECT_EQ(lines(s), Strings{unreadable});
    EXPECT_EQ(firstBelowTheHeader(s), unreadable);
    s.find<QCheckBox>("Week dial")->click();
    s.settle();
    EXPECT_EQ(lines(s), Strings{unreadable});
    EXPECT_TRUE(std::filesystem::is_directory(brimwell::platform::Paths::settingsFile()));
}
