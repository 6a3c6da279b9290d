/*
 * Tests StatusLineSetup's install, remove, state, refreshScript and managedOverride, each inside a
 * fresh TempHome so every path helper resolves into a throwaway home. A test seeds the settings
 * file and any leftover files, runs the operations, then checks the settings bytes or value, the
 * reported State, the installed script and the undo files. Install records those undo files: the
 * previous command, the previous status line object, the created-settings marker and a backup of
 * the original bytes. Remove consumes them and returns a Removal outcome. Install must precede
 * remove for an exact restore, and the undo files must match the current settings for it to
 * happen.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <set>
#include <string_view>

#include "limits/Limits.h"
#include "platform/AtomicFile.h"
#include "platform/JsonDepth.h"
#include "platform/Paths.h"
#include "statusline/ExactJson.h"
#include "statusline/StatusLineSetup.h"
#include "support/Process.h"
#include "support/TempHome.h"

using namespace brimwell::statusline;
using brimwell::test::readFile;
using brimwell::test::TempHome;
using nlohmann::json;
using State = StatusLineSetup::State;
namespace fs = std::filesystem;

namespace {

// Re-reads the file at whatever settingsPath() returns at call time, so tests that move the Claude
// folder still read the right file, and compares by value rather than by bytes.
json settingsValue() {
    return ExactJson::parse(readFile(StatusLineSetup::settingsPath()), "settings");
}

// Masks st_mode down to the permission bits so a check like 0755 ignores the file-type bits. The
// stat result is not checked, so a missing path yields 0 from the zeroed struct.
unsigned mode(const fs::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// Lets tests tell a file rewritten in place from one replaced by a rename, because a rename gives
// the path a new inode. A missing path yields 0.
ino_t inode(const fs::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_ino;
}

// The status line install is expected to write for the default folder. The interval default of 60
// matches a fresh install, and callers add fields such as padding that install keeps from a
// foreign status line.
json ourStatusLine(int interval = 60) {
    return {{"type", "command"},
            {"command", "~/.claude/quillmark-statusline.sh"},
            {"refreshInterval", interval}};
}

// Checks only the files remove must always delete. The backup is left out because several tests
// expect it to stay for the user.
void expectUndoFilesGone() {
    EXPECT_FALSE(fs::exists(StatusLineSetup::previousPath()));
    EXPECT_FALSE(fs::exists(StatusLineSetup::previousSettingsPath()));
    EXPECT_FALSE(fs::exists(StatusLineSetup::createdMarkerPath()));
    EXPECT_FALSE(fs::exists(StatusLineSetup::scriptPath()));
}

// A foreign status line whose command uses quotes, "$", backticks and a line break.
const char* const kForeignCommand = "printf '%s' \"$PWD\" `date +%H`\necho \"it's\"";

// Builds settings with the foreign command and padding 2, and merges optional extra keys into
// statusLine with json::update; for example, an extra of {"refreshInterval": 5} adds that field.
// The trailing newline makes the result the exact bytes that later byte comparisons expect back.
std::string foreignSettings(const std::string& extra) {
    json statusLine = {{"type", "command"}, {"command", kForeignCommand}, {"padding", 2}};
    if (!extra.empty()) statusLine.update(json::parse(extra));
    json settings = {{"model", "opus"}, {"statusLine", statusLine}};
    return ExactJson::dump(settings, true) + "\n";
}

}  // namespace

// With no Claude folder, install creates the folder, copies the bundled script with mode 0755 and
// writes an empty created marker. It writes no backup or previous command because nothing existed
// before.
TEST(StatusLineSetup, WithoutClaudeFolderInstallCreatesEverythingAndRemoveDeletesIt) {
    TempHome home;
    EXPECT_EQ(StatusLineSetup::state(), State::none());

    StatusLineSetup::install();
    EXPECT_TRUE(fs::is_directory(home.claude() / "quillmark"));
    EXPECT_EQ(readFile(StatusLineSetup::scriptPath()),
              readFile(StatusLineSetup::bundledScriptPath()));
    EXPECT_EQ(mode(StatusLineSetup::scriptPath()), 0755u);
    EXPECT_TRUE(fs::exists(StatusLineSetup::createdMarkerPath()));
    EXPECT_EQ(fs::file_size(StatusLineSetup::createdMarkerPath()), 0u);
    EXPECT_FALSE(fs::exists(StatusLineSetup::backupPath()));
    EXPECT_FALSE(fs::exists(StatusLineSetup::previousPath()));
    // The expected text is two-space indented with keys in alphabetical order, so the key order of
    // ourStatusLine() plays no part in it.
    EXPECT_EQ(readFile(StatusLineSetup::settingsPath()),
              "{\n"
              "  \"statusLine\": {\n"
              "    \"command\": \"~/.claude/quillmark-statusline.sh\",\n"
              "    \"refreshInterval\": 60,\n"
              "    \"type\": \"command\"\n"
              "  }\n"
              "}\n");
    EXPECT_EQ(StatusLineSetup::state(), State::installed());

    // The created marker tells remove that install made the settings file, so remove deletes the
    // file instead of emptying it.
    StatusLineSetup::remove();
    EXPECT_FALSE(fs::exists(StatusLineSetup::settingsPath()));
    expectUndoFilesGone();
    EXPECT_EQ(StatusLineSetup::state(), State::none());
}

// An empty settings file reads as an empty object, yet it counts as existing. It is backed up as
// empty bytes and no created marker is written, so remove brings back the empty file instead of
// deleting it.
TEST(StatusLineSetup, EmptyFileIsAnEmptyObjectAndIsBackedUp) {
    TempHome home;
    home.write(".claude/settings.json", "");
    EXPECT_EQ(StatusLineSetup::state(), State::none());
    StatusLineSetup::install();
    EXPECT_TRUE(fs::exists(StatusLineSetup::backupPath()));
    EXPECT_EQ(readFile(StatusLineSetup::backupPath()), "");
    EXPECT_FALSE(fs::exists(StatusLineSetup::createdMarkerPath()));
    EXPECT_EQ(settingsValue(), json({{"statusLine", ourStatusLine()}}));
    StatusLineSetup::remove();
    EXPECT_TRUE(fs::exists(StatusLineSetup::settingsPath()));
    EXPECT_EQ(readFile(StatusLineSetup::settingsPath()), "");  // the original bytes: none
    expectUndoFilesGone();
}

TEST(StatusLineSetup, UnreadableSettingsAreNeverChanged) {
    struct Case {
        const char* name;
        std::string bytes;
        // The expected error suffix. The two cases that leave it empty only check the "Couldn't
        // read <path>" prefix.
        const char* error;  // what follows the path in the error, or "" for any
    };
    const Case cases[] = {
        {"array", "[{\"statusLine\":{}}]", ": the file isn't in the correct format"},
        {"text", "\"x\"", ": the file isn't in the correct format"},
        {"number", "5", ": the file isn't in the correct format"},
        {"invalid JSON", "{\"model\": \"opus\",\n \"statusLine\": }",
         ": not valid JSON (line 2, column 16)"},
        {"not UTF-8", "{\"model\": \"op\xe9s\"}", ""},
        {"two values", "{}{}", ""},
    };
    // Each case gets its own home, and both operations run against the same bytes. Each operation
    // must throw before anything is written.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        auto path = home.write(".claude/settings.json", c.bytes);
        EXPECT_EQ(StatusLineSetup::state(), State::unreadable());
        for (const std::function<void()>& operation :
             {std::function<void()>(StatusLineSetup::install),
              std::function<void()>([] { StatusLineSetup::remove(); })}) {
            try {
                operation();
                ADD_FAILURE() << "expected an error";
            } catch (const std::runtime_error& error) {
                // rfind with a start position of 0 matches only at the beginning, so this is a
                // starts-with check on the message.
                EXPECT_EQ(std::string(error.what()).rfind("Couldn't read " + path.string(), 0), 0u)
                    << error.what();
                if (*c.error) {
                    EXPECT_TRUE(std::string(error.what()).ends_with(c.error)) << error.what();
                }
            }
        }
        // Both refusals must happen before any write: the bytes stay the same, and no folder,
        // script or backup appears.
        EXPECT_EQ(readFile(path), c.bytes);
        EXPECT_FALSE(fs::exists(home.claude() / "quillmark"));
        EXPECT_FALSE(fs::exists(StatusLineSetup::scriptPath()));
        EXPECT_FALSE(fs::exists(StatusLineSetup::backupPath()));
    }
}

// A directory, and later a dangling symlink, at the settings path both read as unreadable. Install
// must not create the missing link target or its parent folder.
TEST(StatusLineSetup, FolderOrBrokenLinkInPlaceOfTheSettingsIsUnreadable) {
    TempHome home;
    fs::create_directories(StatusLineSetup::settingsPath());
    EXPECT_EQ(StatusLineSetup::state(), State::unreadable());
    EXPECT_THROW(StatusLineSetup::install(), std::runtime_error);
    EXPECT_TRUE(fs::is_directory(StatusLineSetup::settingsPath()));

    fs::remove(StatusLineSetup::settingsPath());
    fs::create_symlink(home.path() / "dotfiles/settings.json", StatusLineSetup::settingsPath());
    EXPECT_EQ(StatusLineSetup::state(), State::unreadable());
    EXPECT_THROW(StatusLineSetup::install(), std::runtime_error);
    EXPECT_FALSE(fs::exists(home.path() / "dotfiles"));
    EXPECT_FALSE(fs::exists(StatusLineSetup::scriptPath()));
}

// A foreign status line goes into three saves: the bare command text in previousPath, the whole
// statusLine object in previousSettingsPath, and the original bytes in backupPath. Our status line
// keeps the foreign padding of 2.
TEST(StatusLineSetup, ForeignStatusLineIsSavedAndRestoredExactly) {
    TempHome home;
    const std::string original = foreignSettings("");
    home.write(".claude/settings.json", original);
    const json before = settingsValue();
    EXPECT_EQ(StatusLineSetup::state(), State::other(kForeignCommand));

    StatusLineSetup::install();
    EXPECT_EQ(readFile(StatusLineSetup::previousPath()), kForeignCommand);
    EXPECT_EQ(ExactJson::parse(readFile(StatusLineSetup::previousSettingsPath()), "previous"),
              before["statusLine"]);
    EXPECT_EQ(readFile(StatusLineSetup::backupPath()), original);
    json expected = before;
    expected["statusLine"] = ourStatusLine();
    expected["statusLine"]["padding"] = 2;
    EXPECT_EQ(settingsValue(), expected);
    EXPECT_EQ(StatusLineSetup::state(), State::installed());

    // Settings are still as install left them, so remove gives back the original bytes exactly,
    // including formatting, and leaves the backup in place.
    StatusLineSetup::remove();
    EXPECT_EQ(readFile(StatusLineSetup::settingsPath()), original);
    expectUndoFilesGone();
    EXPECT_EQ(readFile(StatusLineSetup::backupPath()), original);  // kept for the user
    EXPECT_EQ(StatusLineSetup::state(), State::other(kForeignCommand));
}

// A refreshInterval the user already had (5 here) wins over the default of 60, and the byte-exact
// restore still holds.
TEST(StatusLineSetup, ExistingRefreshIntervalIsKeptAndRestored) {
    TempHome home;
    const std::string original = foreignSettings(R"({"refreshInterval": 5})");
    home.write(".claude/settings.json", original);
    StatusLineSetup::install();
    EXPECT_EQ(settingsValue()["statusLine"]["refreshInterval"], 5);
    StatusLineSetup::remove();
    EXPECT_EQ(readFile(StatusLineSetup::settingsPath()), original);
}

// A second install must not save our own command as the previous one. The first part checks that
// previousPath still holds "echo old" and that the backup still holds the original bytes.
TEST(StatusLineSetup, ReinstallKeepsTheSavedStatusLineAndTheOriginalBackup) {
    TempHome home;
    const std::string original = R"({"statusLine": {"command": "echo old"}, "z": 1, "a": 2})";
    home.write(".claude/settings.json", original);
    StatusLineSetup::install();
    const std::string afterFirst = readFile(StatusLineSetup::settingsPath());
    // Settings unchanged since the first install: the backup (the original) is kept.
    StatusLineSetup::install();
    EXPECT_EQ(readFile(StatusLineSetup::previousPath()), "echo old");
    EXPECT_EQ(readFile(StatusLineSetup::backupPath()), original);
    EXPECT_EQ(readFile(StatusLineSetup::settingsPath()), afterFirst);
    StatusLineSetup::remove();
    EXPECT_EQ(readFile(StatusLineSetup::settingsPath()), original);

    // Settings changed in between: the backup is replaced as before, remove undoes by value.
    StatusLineSetup::install();
    json changed = settingsValue();
    changed["model"] = "opus";
    // Stands in for an outside edit. The settings now differ from what install wrote, so the next
    // install replaces the backup with these bytes.
    brimwell::platform::AtomicFile::write(StatusLineSetup::settingsPath(), changed.dump());
    StatusLineSetup::install();
    EXPECT_EQ(readFile(StatusLineSetup::backupPath()), changed.dump());
    StatusLineSetup::remove();
    // Remove undoes the change by value because the bytes differ from what install wrote. The
    // result is the original status line plus the user's "model" key.
    json expected = json::parse(original);
    expected["model"] = "opus";
    EXPECT_EQ(settingsValue(), expected);
}

// With only the command file left, remove patches the saved command into the current statusLine
// object. Our type and refreshInterval stay and padding 2 is kept, so only the command changes
// back.
TEST(StatusLineSetup, RemoveWithOnlyTheCommandFileRestoresItIntoTheCurrentObject) {
    TempHome home;
    home.write(".claude/settings.json", foreignSettings(""));
    StatusLineSetup::install();
    fs::remove(StatusLineSetup::previousSettingsPath());
    fs::remove(StatusLineSetup::backupPath());  // else remove gives the original bytes back
    StatusLineSetup::remove();
    json expected = ourStatusLine();
    expected["padding"] = 2;
    expected["command"] = kForeignCommand;
    EXPECT_EQ(settingsValue()["statusLine"], expected);
    expectUndoFilesGone();
}

// When there was no status line before install, remove deletes the statusLine key and keeps the
// other keys.
TEST(StatusLineSetup, RemoveWithoutSavedFilesDropsOnlyOurStatusLine) {
    TempHome home;
    home.write(".claude/settings.json", R"({"model": "opus"})");
    StatusLineSetup::install();
    StatusLineSetup::remove();
    EXPECT_EQ(settingsValue(), json({{"model", "opus"}}));

    // The user replaced our status line meanwhile (and removed the saved files): left alone.
    StatusLineSetup::install();
    json changed = settingsValue();
    changed["statusLine"]["command"] = "~/bin/mine.sh";
    brimwell::platform::AtomicFile::write(StatusLineSetup::settingsPath(), changed.dump());
    // Our command has been replaced, so the status line no longer belongs to us and remove writes
    // nothing.
    StatusLineSetup::remove();
    EXPECT_EQ(settingsValue(), changed);
}

// State looks only at a string command inside an object statusLine. A command that contains our
// script path among other words counts as installed, while a differently cased name counts as
// other. An empty, non-string or missing command, or a non-object statusLine, gives none.
TEST(StatusLineSetup, StateFollowsTheStatusLineCommand) {
    struct Case {
        const char* settings;
        State state;
    };
    const Case cases[] = {
        {R"({"statusLine":{"command":"~/.claude/quillmark-statusline.sh"}})", State::installed()},
        {R"({"statusLine":{"command":"bash ~/.claude/quillmark-statusline.sh --x"}})",
         State::installed()},
        {R"({"statusLine":{"command":"~/bin/Quillmark-Statusline.sh"}})",
         State::other("~/bin/Quillmark-Statusline.sh")},
        {R"({"statusLine":{"type":"command","command":"ccline"}})", State::other("ccline")},
        {R"({"statusLine":{"command":""}})", State::none()},
        {R"({"statusLine":{"command":5}})", State::none()},
        {R"({"statusLine":{}})", State::none()},
        {R"({"statusLine":"~/.claude/quillmark-statusline.sh"})", State::none()},
        {R"({"statusLine":7})", State::none()},
        {R"({"statusLine":[{"command":"x"}]})", State::none()},
        {R"({})", State::none()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        TempHome home;
        home.write(".claude/settings.json", c.settings);
        EXPECT_EQ(StatusLineSetup::state(), c.state);
    }
}

// Each value here is a status line with no usable command, null included. Install replaces it
// without saving a previous command, because the script would have nothing to run. Remove then
// restores the original value from the backup.
TEST(StatusLineSetup, StatusLineWithoutAUsableCommandIsReplacedAndComesBackOnRemove) {
    for (const char* value : {R"("echo hi")", "42", R"({"padding": 2})",
                              R"({"type": "command", "command": ""})", "null"}) {
        SCOPED_TRACE(value);
        TempHome home;
        const std::string original =
            std::string(R"({"model": "opus", "statusLine": )") + value + "}";
        home.write(".claude/settings.json", original);
        StatusLineSetup::install();
        EXPECT_EQ(settingsValue()["statusLine"]["command"], ourStatusLine()["command"]);
        EXPECT_FALSE(fs::exists(StatusLineSetup::previousPath()));  // nothing for the script to run
        EXPECT_EQ(readFile(StatusLineSetup::backupPath()), original);
        StatusLineSetup::remove();
        EXPECT_EQ(settingsValue(), json::parse(original));
        expectUndoFilesGone();
    }
}

// A read-only settings file makes install fail with exactly this write message. Neither the bytes
// nor the reported state change.
TEST(StatusLineSetup, ReadOnlySettingsAreLeftAlone) {
    TempHome home;
    const std::string original = foreignSettings("");
    auto path = home.write(".claude/settings.json", original);
    ::chmod(path.c_str(), 0444);
    try {
        StatusLineSetup::install();
        FAIL() << "expected an error";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Couldn't write " + path.string() + ": the file is read-only");
    }
    EXPECT_EQ(readFile(path), original);
    EXPECT_EQ(StatusLineSetup::state(), State::other(kForeignCommand));
}

// Install and remove write through a symlinked settings file, not over it. The link survives both
// operations, and the target ends with the original bytes.
TEST(StatusLineSetup, SymlinkedSettingsAreWrittenThroughTheLink) {
    TempHome home;
    const std::string original = foreignSettings("");
    auto target = home.write("dotfiles/claude-settings.json", original);
    fs::create_directories(home.claude());
    fs::create_symlink(target, StatusLineSetup::settingsPath());
    StatusLineSetup::install();
    EXPECT_TRUE(fs::is_symlink(StatusLineSetup::settingsPath()));
    EXPECT_EQ(StatusLineSetup::state(), State::installed());
    EXPECT_EQ(readFile(StatusLineSetup::backupPath()), original);
    StatusLineSetup::remove();
    EXPECT_TRUE(fs::is_symlink(StatusLineSetup::settingsPath()));
    EXPECT_EQ(readFile(target), original);
}

// A plain file where the data folder belongs makes install fail before it touches the settings or
// writes the script.
TEST(StatusLineSetup, InstallStopsBeforeTheSettingsWhenAStepFails) {
    TempHome home;
    const std::string original = foreignSettings("");
    home.write(".claude/settings.json", original);
    home.write(".claude/quillmark", "a file where the folder belongs");
    EXPECT_THROW(StatusLineSetup::install(), std::runtime_error);
    EXPECT_EQ(readFile(StatusLineSetup::settingsPath()), original);
    EXPECT_FALSE(fs::exists(StatusLineSetup::scriptPath()));
}

// refreshScript acts only while the settings show our status line installed. A stale script is
// left as it is when nothing, or a foreign status line, is set.
TEST(StatusLineSetup, RefreshScriptReplacesOnlyAChangedInstalledScript) {
    TempHome home;
    const fs::path script = StatusLineSetup::scriptPath();
    const std::string bundled = readFile(StatusLineSetup::bundledScriptPath());

    // Not installed (nothing, or someone else's status line): nothing is written.
    home.write(".claude/quillmark-statusline.sh", "old");
    StatusLineSetup::refreshScript();
    EXPECT_EQ(readFile(script), "old");
    home.write(".claude/settings.json", foreignSettings(""));
    StatusLineSetup::refreshScript();
    EXPECT_EQ(readFile(script), "old");

    // Installed and identical: the file is not touched.
    StatusLineSetup::install();
    // The same inode after refresh shows that an identical script is neither rewritten nor
    // replaced.
    const ino_t installed = inode(script);
    StatusLineSetup::refreshScript();
    EXPECT_EQ(inode(script), installed);

    // Installed but different (an older version): replaced in one step, nothing left over.
    brimwell::platform::AtomicFile::write(script, "#!/bin/sh\necho older\n");
    ::chmod(script.c_str(), 0700);
    StatusLineSetup::refreshScript();
    EXPECT_EQ(readFile(script), bundled);
    EXPECT_EQ(mode(script), 0755u);
    EXPECT_FALSE(fs::exists(fs::path(script).concat(".new")));

    // Missing: put back.
    fs::remove(script);
    StatusLineSetup::refreshScript();
    EXPECT_EQ(readFile(script), bundled);
}

// A non-empty folder at the ".new" path makes the replacement fail. refreshScript returns without
// throwing and keeps the old script, since an exception escaping here would fail the test.
TEST(StatusLineSetup, RefreshScriptFailureLeavesTheOldScript) {
    TempHome home;
    StatusLineSetup::install();
    const fs::path script = StatusLineSetup::scriptPath();
    brimwell::platform::AtomicFile::write(script, "older");
    // A folder in place of the temporary file makes the replacement fail.
    fs::create_directories(fs::path(script).concat(".new") / "blocked");
    StatusLineSetup::refreshScript();
    EXPECT_EQ(readFile(script), "older");
}

namespace {

// Inode plus modification time, compared down to nanoseconds. Even a rewrite of identical bytes in
// place shows up as a change.
struct Stamp {
    ino_t inode;
    timespec mtime;
};
Stamp stampOf(const fs::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return {st.st_ino, st.st_mtim};
}
bool same(const Stamp& a, const Stamp& b) {
    return a.inode == b.inode && a.mtime.tv_sec == b.mtime.tv_sec &&
           a.mtime.tv_nsec == b.mtime.tv_nsec;
}

// `levels` arrays inside each other.
std::string nested(size_t levels) {
    // For example, nested(3) is "[[[]]]": three levels of arrays.
    return std::string(levels, '[') + std::string(levels, ']');
}

}  // namespace

// After the user sets another command, remove reports leftAlone and leaves the settings bytes
// alone. It still deletes the undo files, so a later remove can never bring back "echo old", and a
// second remove reports nothing.
TEST(StatusLineSetup, RemoveLeavesAStatusLineTheUserSetSince) {
    TempHome home;
    home.write(".claude/settings.json",
               R"({"statusLine": {"type": "command", "command": "echo old"}})");
    StatusLineSetup::install();
    // Claude Code's own status-line command sets another one.
    json changed = settingsValue();
    changed["statusLine"]["command"] = "echo NEW";
    const std::string now = changed.dump(1) + "\n";
    brimwell::platform::AtomicFile::write(StatusLineSetup::settingsPath(), now);
    EXPECT_EQ(StatusLineSetup::state(), State::other("echo NEW"));

    EXPECT_EQ(StatusLineSetup::remove(), StatusLineSetup::Removal::leftAlone);
    EXPECT_EQ(readFile(StatusLineSetup::settingsPath()), now);
    expectUndoFilesGone();  // stale: "echo old" must never come back
    EXPECT_TRUE(fs::exists(StatusLineSetup::backupPath()));  // kept for the user
    EXPECT_EQ(StatusLineSetup::remove(), StatusLineSetup::Removal::nothing);
    EXPECT_EQ(readFile(StatusLineSetup::settingsPath()), now);

    // The status line deleted meanwhile: also left so.
    StatusLineSetup::install();
    // A deleted status line is also the user's choice, so remove leaves "{}" as it is.
    brimwell::platform::AtomicFile::write(StatusLineSetup::settingsPath(), "{}");
    EXPECT_EQ(StatusLineSetup::remove(), StatusLineSetup::Removal::leftAlone);
    EXPECT_EQ(readFile(StatusLineSetup::settingsPath()), "{}");
}

// A non-empty folder cannot be deleted by a file removal. Remove must then throw Leftovers that
// carry the outcome it reached with done() and the path it could not delete with left().
TEST(StatusLineSetup, AFileRemoveCannotDeleteIsToldWithWhatItDid) {
    // Something no one can delete, root included: a folder with a file in it where a file of
    // ours should be.
    const auto block = [](const fs::path& path) {
        fs::remove(path);
        fs::create_directories(path / "inside");
    };
    const struct {
        bool userChangedStatusLine;
        // A function pointer rather than a path, so each case resolves the path inside its own
        // fresh home.
        fs::path (*blocked)();
        StatusLineSetup::Removal done;
    } cases[] = {
        {false, StatusLineSetup::scriptPath, StatusLineSetup::Removal::removed},
        {false, StatusLineSetup::previousPath, StatusLineSetup::Removal::removed},
        {true, StatusLineSetup::scriptPath, StatusLineSetup::Removal::leftAlone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.blocked().filename().string());
        TempHome home;
        const std::string original = R"({"statusLine": {"command": "echo old"}})";
        home.write(".claude/settings.json", original);
        StatusLineSetup::install();
        std::string before = readFile(StatusLineSetup::settingsPath());
        // When the user has changed the status line after install, the expected outcome is
        // leftAlone and the settings must stay as the user wrote them.
        if (c.userChangedStatusLine) {
            before = R"({"statusLine": {"command": "echo NEW"}})";
            home.write(".claude/settings.json", before);
        }
        block(c.blocked());
        try {
            StatusLineSetup::remove();
            ADD_FAILURE() << "told as done";
        } catch (const StatusLineSetup::Leftovers& leftovers) {
            EXPECT_EQ(leftovers.done(), c.done);
            // The message is the shown form of the path followed by the system error text in
            // parentheses.
            EXPECT_EQ(leftovers.left(),
                      brimwell::platform::Paths::shown(c.blocked()) + " (Directory not empty)");
        }
        EXPECT_EQ(readFile(StatusLineSetup::settingsPath()),
                  c.userChangedStatusLine ? before : original);
        // Remove keeps going past a file it cannot delete: every other undo file and the script
        // must still be deleted.
        for (const fs::path& path :
             {StatusLineSetup::previousPath(), StatusLineSetup::previousSettingsPath(),
              StatusLineSetup::scriptPath()})
            EXPECT_EQ(fs::exists(path), path == c.blocked()) << "the others went";
    }
}

// Each settings file here has nothing to remove: a statusLine nested below the top level, a
// foreign command, or an empty file. Remove must report nothing and not rewrite the file, which
// the unchanged inode and mtime show, and must not create the data folder.
TEST(StatusLineSetup, RemoveWithNothingInstalledWritesNothing) {
    for (const char* settings : {R"({"z": 1,   "a": {"statusLine": 2}})",
                                 R"({"statusLine": {"command": "echo mine"}})", ""}) {
        SCOPED_TRACE(settings);
        TempHome home;
        auto path = home.write(".claude/settings.json", settings);
        const Stamp before = stampOf(path);
        EXPECT_EQ(StatusLineSetup::remove(), StatusLineSetup::Removal::nothing);
        EXPECT_EQ(readFile(path), settings);
        EXPECT_TRUE(same(stampOf(path), before));
        EXPECT_FALSE(fs::exists(home.claude() / "quillmark"));
    }
    TempHome home;
    // With no settings at all, remove must not even create the Claude folder.
    EXPECT_EQ(StatusLineSetup::remove(), StatusLineSetup::Removal::nothing);
    EXPECT_FALSE(fs::exists(home.claude()));
}

// A refused install leaves no undo files behind. Otherwise a later remove could bring back a
// status line that install never replaced.
TEST(StatusLineSetup, RefusedInstallLeavesNothingARemoveWouldActOn) {
    TempHome home;
    const std::string original = R"({"statusLine": {"command": "echo old"}})";
    auto path = home.write(".claude/settings.json", original);
    ::chmod(path.c_str(), 0444);
    EXPECT_THROW(StatusLineSetup::install(), std::runtime_error);
    EXPECT_FALSE(fs::exists(StatusLineSetup::previousPath()));
    EXPECT_FALSE(fs::exists(StatusLineSetup::previousSettingsPath()));
    EXPECT_FALSE(fs::exists(StatusLineSetup::scriptPath()));
    EXPECT_FALSE(fs::exists(StatusLineSetup::backupPath()));
    EXPECT_FALSE(fs::exists(StatusLineSetup::createdMarkerPath()));

    // Made writable, and the user's status line changed to ours by hand: remove drops it and
    // has no "echo old" to bring back.
    ::chmod(path.c_str(), 0644);
    home.write(".claude/settings.json",
               R"({"statusLine": {"command": "~/.claude/quillmark-statusline.sh"}})");
    EXPECT_EQ(StatusLineSetup::remove(), StatusLineSetup::Removal::removed);
    EXPECT_EQ(settingsValue(), json::object());
}

// Install fails after writing the script and the saved status line, because a non-empty folder
// sits where the backup goes. It must undo its own writes: delete the script, restore the stale
// previous command, and drop the previous status line object.
TEST(StatusLineSetup, InstallFailingHalfwayPutsBackWhatItChanged) {
    TempHome home;
    const std::string original = R"({"statusLine": {"command": "echo old"}})";
    home.write(".claude/settings.json", original);
    home.write(".claude/quillmark/previous-statusline", "echo stale");
    // A folder that cannot be replaced where the backup goes: install fails after the script
    // and the saved status line were written.
    fs::create_directories(StatusLineSetup::backupPath() / "inside");
    EXPECT_THROW(StatusLineSetup::install(), std::runtime_error);
    EXPECT_EQ(readFile(StatusLineSetup::settingsPath()), original);
    EXPECT_FALSE(fs::exists(StatusLineSetup::scriptPath()));
    EXPECT_EQ(readFile(StatusLineSetup::previousPath()), "echo stale");
    EXPECT_FALSE(fs::exists(StatusLineSetup::previousSettingsPath()));
    // Names starting with '.' are the temporaries install writes, as the next test shows, so none
    // may be left behind after the failure.
    for (const auto& entry : fs::directory_iterator(home.claude()))
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
}

// Undo files from an earlier cycle are deleted when install finds no status line of its own.
// Otherwise the script would run the stale command, and remove would restore it or delete the
// settings.
TEST(StatusLineSetup, FirstInstallDropsSavedFilesOfAnEarlierCycle) {
    TempHome home;
    home.write(".claude/settings.json", R"({"model": "opus"})");
    home.write(".claude/quillmark/previous-statusline", "echo stale");
    home.write(".claude/quillmark/previous-statusline.json", R"({"command": "echo stale"})");
    home.write(".claude/quillmark/created-settings", "");
    StatusLineSetup::install();
    EXPECT_FALSE(fs::exists(StatusLineSetup::previousPath()));  // the script would run it
    EXPECT_FALSE(fs::exists(StatusLineSetup::previousSettingsPath()));
    EXPECT_FALSE(fs::exists(StatusLineSetup::createdMarkerPath()));
    StatusLineSetup::remove();
    EXPECT_EQ(readFile(StatusLineSetup::settingsPath()), R"({"model": "opus"})");
}

// The original keeps tab indentation and a number and a string escape as written. Remove restores
// those exact bytes only while the settings still equal what install wrote and the backup still
// equals what install started from.
TEST(StatusLineSetup, RemoveGivesBackTheOriginalBytesOnlyWhileSettingsAreAsInstallLeftThem) {
    TempHome home;
    const std::string original =
        "{\n\t\"z\": 1.50, \"a\": \"\\u00e9/\",\n\t\"statusLine\": {\"command\": \"echo old\"}\n}";
    home.write(".claude/settings.json", original);
    StatusLineSetup::install();
    StatusLineSetup::remove();
    EXPECT_EQ(readFile(StatusLineSetup::settingsPath()), original);

    // Edited since install: undone by value, the edit kept.
    StatusLineSetup::install();
    json edited = settingsValue();
    edited["model"] = "opus";
    brimwell::platform::AtomicFile::write(StatusLineSetup::settingsPath(),
                                          ExactJson::dump(edited, true) + "\n");
    StatusLineSetup::remove();
    json expected = ExactJson::parse(original, "original");
    expected["model"] = "opus";
    EXPECT_EQ(settingsValue(), expected);

    // The backup edited since install: not what install started from, so undone by value.
    home.write(".claude/settings.json", original);
    StatusLineSetup::install();
    // An edited backup no longer matches the bytes install started from, so remove undoes by value
    // and ignores the backup.
    home.write(".claude/settings.json.before-quillmark", "{}");
    StatusLineSetup::remove();
    EXPECT_EQ(settingsValue(), ExactJson::parse(original, "original"));
}

// Opening a FIFO or a device to read it could block or never end, so every call runs in a child
// process. Install must refuse with "not a regular file", remove must throw, and the FIFO must
// stay in place.
TEST(StatusLineSetup, FifoOrDeviceInPlaceOfTheSettingsIsUnreadableAtOnce) {
    TempHome home;
    fs::create_directories(home.claude());
    ASSERT_EQ(::mkfifo(StatusLineSetup::settingsPath().c_str(), 0600), 0);
    // In a child that is killed after 10 s, so that a regression fails instead of hanging.
    EXPECT_EQ(
        brimwell::test::inChild([] { return StatusLineSetup::state() == State::unreadable(); }),
        true);
    EXPECT_EQ(brimwell::test::inChild([] {
                  try {
                      StatusLineSetup::install();
                  } catch (const std::runtime_error& error) {
                      return std::string(error.what()).ends_with(": not a regular file");
                  }
                  return false;
              }),
              true);
    EXPECT_EQ(brimwell::test::inChild([] {
                  try {
                      StatusLineSetup::remove();
                  } catch (const std::runtime_error&) {
                      return true;
                  }
                  return false;
              }),
              true);
    EXPECT_TRUE(fs::is_fifo(StatusLineSetup::settingsPath()));
    EXPECT_FALSE(fs::exists(StatusLineSetup::scriptPath()));

    // A symlink to /dev/zero also reads as unreadable, so the check looks at the file the link
    // points to.
    fs::remove(StatusLineSetup::settingsPath());
    fs::create_symlink("/dev/zero", StatusLineSetup::settingsPath());
    EXPECT_EQ(
        brimwell::test::inChild([] { return StatusLineSetup::state() == State::unreadable(); }),
        true);
}

// Depth counts the outer object as level one. With a limit L, the object plus L - 1 nested arrays
// is the deepest accepted input, while nested(L) makes L + 1 levels and is refused.
TEST(StatusLineSetup, SettingsNestedDeeperThanClaudeCodeWritesAreRefusedAtOnce) {
    TempHome home;
    const size_t limit = brimwell::platform::JsonDepth::maxLevels;
    // The object is level 1, so the array holds limit - 1 levels.
    const std::string deepest =
        R"({"statusLine": {"command": "echo old"}, "x": )" + nested(limit - 1) + "}";
    home.write(".claude/settings.json", deepest);
    EXPECT_EQ(StatusLineSetup::state(), State::other("echo old"));

    // Both the first refused depth and a very deep input must fail with the same read error, for
    // state, install and remove alike, and leave the file untouched.
    for (size_t levels : {limit, size_t{100'000}}) {
        SCOPED_TRACE(levels);
        const std::string deep =
            R"({"statusLine": {"command": "echo old"}, "x": )" + nested(levels) + "}";
        auto path = home.write(".claude/settings.json", deep);
        EXPECT_EQ(StatusLineSetup::state(), State::unreadable());
        try {
            StatusLineSetup::install();
            ADD_FAILURE() << "expected an error";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()),
                      "Couldn't read " + path.string() +
                          ": arrays and objects nested more than 512 levels deep");
        }
        EXPECT_THROW(StatusLineSetup::remove(), std::runtime_error);
        EXPECT_EQ(readFile(path), deep);
        EXPECT_FALSE(fs::exists(StatusLineSetup::scriptPath()));
    }
}

// Install writes the script to a temporary file and renames it over the old one. It also deletes
// stale temporaries, both the dot-prefixed names with a random suffix and the ".new" files, but
// not a folder whose name merely looks similar.
TEST(StatusLineSetup, InstallReplacesTheScriptByRenameAndDeletesStaleTemporaries) {
    TempHome home;
    home.write(".claude/quillmark-statusline.sh", "old script");
    home.write(".claude/.quillmark-statusline.sh.Ab12Cd", "left by a killed install");
    home.write(".claude/quillmark-statusline.sh.new", "left by a killed refresh");
    home.write(".claude/.quillmark-statusline.sh.new.Xy34Zw", "left by a killed refresh");
    home.write(".claude/.quillmark-statusline.sh.folder/keep", "not ours to delete");
    const fs::path script = StatusLineSetup::scriptPath();
    const ino_t before = inode(script);
    StatusLineSetup::install();
    EXPECT_NE(inode(script), before);  // a new file renamed over the old one
    EXPECT_EQ(readFile(script), readFile(StatusLineSetup::bundledScriptPath()));
    EXPECT_EQ(mode(script), 0755u);
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(home.claude()))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{".quillmark-statusline.sh.folder", "quillmark",
                                            "quillmark-statusline.sh", "settings.json"}));

    // A link in place of the script is replaced, not written through.
    auto elsewhere = home.write("elsewhere.sh", "someone's");
    fs::remove(script);
    fs::create_symlink(elsewhere, script);
    StatusLineSetup::install();
    EXPECT_FALSE(fs::is_symlink(script));
    EXPECT_EQ(readFile(elsewhere), "someone's");
}

// The Claude folder is taken from Paths::chooseClaudeDir or from CLAUDE_CONFIG_DIR. The command
// uses ~ when the folder is under HOME, single quotes with '\'' for a space or a quote, and an
// absolute path when the folder is outside HOME.
TEST(StatusLineSetup, InstallsIntoTheClaudeFolderInUseWithACommandTheShellRuns) {
    struct Case {
        const char* folder;  // under the test's home
        const char* how;     // chosen, or named by CLAUDE_CONFIG_DIR
        std::string command;
    };
    const Case cases[] = {
        {"work/claude", "chosen", "~/work/claude/quillmark-statusline.sh"},
        {"claude dir", "variable", "'<home>/claude dir/quillmark-statusline.sh'"},
        {"it's", "chosen", "'<home>/it'\\''s/quillmark-statusline.sh'"},
        {"srv/claude", "outside home", "<home>/srv/claude/quillmark-statusline.sh"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        TempHome home;
        const fs::path folder = home.path() / c.folder;
        if (std::string_view(c.how) == "variable")
            setenv("CLAUDE_CONFIG_DIR", folder.c_str(), 1);
        else
            brimwell::platform::Paths::chooseClaudeDir(folder);
        // HOME changes after the folder is chosen, so the folder now lies outside HOME and the
        // command must spell it out in full.
        if (std::string_view(c.how) == "outside home")
            setenv("HOME", (home.path() / "someone").c_str(), 1);
        std::string command = c.command;
        // "<home>" is six characters long and is replaced with the real home path of this case.
        if (auto at = command.find("<home>"); at != std::string::npos)
            command.replace(at, 6, home.path().string());

        StatusLineSetup::install();
        EXPECT_EQ(StatusLineSetup::settingsPath(), folder / "settings.json");
        EXPECT_EQ(settingsValue()["statusLine"]["command"], command);
        EXPECT_EQ(StatusLineSetup::state(), State::installed());
        EXPECT_TRUE(fs::exists(folder / "quillmark-statusline.sh"));
        EXPECT_FALSE(fs::exists(home.claude()));

        // Claude Code runs the command through the shell; what it reports lands in the folder.
        auto run = brimwell::test::run(
            {"/bin/sh", "-c", command},
            R"({"rate_limits":{"five_hour":{"used_percentage":12,"resets_at":1765650000}}})");
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        ASSERT_TRUE(brimwell::limits::Limits::load());
        EXPECT_EQ(brimwell::limits::Limits::path(), folder / "quillmark" / "limits.json");

        // Install created this folder's settings file, so remove deletes it.
        StatusLineSetup::remove();
        EXPECT_FALSE(fs::exists(folder / "settings.json"));
        expectUndoFilesGone();
    }
}

// Managed settings override ours only when their statusLine is an object with a command that is
// not our script. A null or command-less statusLine, invalid JSON and a top-level array all leave
// the override off.
TEST(StatusLineSetup, ManagedSettingsWithAStatusLineOfTheirOwnOverrideOurs) {
    const struct {
        const char* managed;  // nullptr: no managed settings
        bool overrides;
    } cases[] = {
        {nullptr, false},
        {R"({"statusLine":{"type":"command","command":"/usr/local/bin/corp-status"}})", true},
        {R"({"statusLine":{"type":"command","command":"~/.claude/quillmark-statusline.sh"}})",
         false},
        {R"({"statusLine":null,"model":"opus"})", false},
        {R"({"statusLine":{"type":"command"}})", false},
        {R"j({"permissions":{"deny":["Bash(curl:*)"]}})j", false},
        {R"({"statusLine":{"command":"corp-status"})", false},  // not JSON: sets nothing
        {R"([{"statusLine":{"command":"corp-status"}}])", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.managed ? c.managed : "none");
        TempHome home;
        if (c.managed) home.write(home.managed().filename(), c.managed);
        home.write(".claude/settings.json", R"({"statusLine":{"command":"ccline"}})");
        EXPECT_EQ(StatusLineSetup::managedOverride(), c.overrides);
        State expected = State::other("ccline");
        // The expected state is the user's own "ccline" plus the override flag, since the managed
        // settings do not change the kind.
        expected.managed = c.overrides;
        EXPECT_EQ(StatusLineSetup::state(), expected);

        // Installing still goes through: the user's settings are ready once the managed ones
        // let go.
        StatusLineSetup::install();
        EXPECT_EQ(StatusLineSetup::state().kind, State::Kind::installed);
        EXPECT_EQ(StatusLineSetup::state().managed, c.overrides);
    }
}
