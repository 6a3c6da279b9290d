/*
 * Exercises Defaults, the JSON settings store kept at Paths::settingsFile() inside a throwaway
 * TempHome: typed lookups, Setting::flag falling back to the SettingsKeys table, sorted whole-file
 * saves that notify observers, and merging with changes other processes make. Outside changes
 * reach a Defaults only after watch(loop) and a turn of the ManualLoop, where runPending runs what
 * is ready and advance also moves the clock. Broken, oversized, too deep or unreadable files are
 * probed for what is read, what is kept aside as settings.json.malformed-*, and what is never
 * written over. Cases that could block on a FIFO or need ordinary permissions run in a child
 * process.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <set>
#include <vector>

#include "platform/Defaults.h"
#include "platform/Paths.h"
#include "platform/Setting.h"
#include "platform/SettingsKeys.h"
#include "support/ManualLoop.h"
#include "support/Process.h"
#include "support/TempHome.h"

using namespace brimwell::platform;
using brimwell::test::ManualLoop;
using brimwell::test::readFile;
using brimwell::test::TempHome;
using nlohmann::json;

namespace {

// Writes a settings file the way another process would.
void writeFromOutside(const std::filesystem::path& file, const std::string& text) {
    // Writing a sibling and renaming it over the target swaps in a whole new file at once, as
    // editors that save by copy do, so the store never sees half the text.
    auto temp = file;
    temp += ".outside";
    std::ofstream(temp) << text;
    std::filesystem::rename(temp, file);
}

}  // namespace

TEST(Defaults, TypedLookupsConvertLikeAPreferenceStore) {
    TempHome home;
    home.write(".config/brimwell/settings.json", R"({
        "t": true, "f": false, "zero": 0, "one": 1, "two": 2, "half": 0.5, "big": 12345678901234,
        "yes": "YES", "no": "no", "digits": " -007", "zeros": "000", "text": "hello",
        "num text": "2.5kg", "list": [1], "null": null
    })");
    Defaults d(Paths::settingsFile());
    // The table fixes the conversions: a string's number is its leading numeric part (" -007" is
    // -7, "2.5kg" is 2.5, "hello" is 0), "YES" is true though its number is 0, Booleans give 1 or
    // 0 as numbers and "1" or "0" as text, and arrays and null have no text.
    const struct {
        const char* key;
        bool boolean;
        double number;
        std::optional<std::string> text;
    } cases[] = {
        {"absent", false, 0, std::nullopt},
        {"t", true, 1, "1"},
        {"f", false, 0, "0"},
        {"zero", false, 0, "0"},
        {"one", true, 1, "1"},
        {"two", true, 2, "2"},
        {"half", true, 0.5, "0.5"},
        {"big", true, 12345678901234, "12345678901234"},
        {"yes", true, 0, "YES"},
        {"no", false, 0, "no"},
        {"digits", true, -7, " -007"},
        {"zeros", false, 0, "000"},
        {"text", false, 0, "hello"},
        {"num text", true, 2.5, "2.5kg"},
        {"list", false, 0, std::nullopt},
        {"null", false, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(d.boolean(c.key), c.boolean) << c.key;
        EXPECT_EQ(d.number(c.key), c.number) << c.key;
        EXPECT_EQ(d.text(c.key), c.text) << c.key;
    }
    // object() hands back the raw JSON even for a value the typed lookups reject.
    EXPECT_EQ(d.object("list"), json::array({1}));
}

// A switch reads its stored Boolean (or a stored 0 or 1); anything else, or nothing, means the
// key's default in the settings table, whether that default is on or off.
TEST(Defaults, ASwitchFallsBackToItsOwnDefault) {
    TempHome home;
    const struct {
        const char* stored;  // JSON, or nullptr for absent
        bool onByDefaultKey;
        bool offByDefaultKey;
    } cases[] = {
        {nullptr, true, false},   {"true", true, true},  {"false", false, false},
        {"0", false, false},      {"1", true, true},     {"2", true, false},
        {"\"yes\"", true, false}, {"null", true, false}, {"[true]", true, false},
    };
    for (const auto& c : cases) {
        const std::string value = c.stored ? c.stored : "";
        // Both keys store the same value; show.chart defaults on and fill.reverse off, so a row
        // where the two expectations differ, such as 2 giving true and false, is one where the
        // stored value was ignored.
        home.write(".config/brimwell/settings.json",
                   c.stored ? R"({"show.chart": )" + value + R"(, "fill.reverse": )" + value + "}"
                            : std::string("{}"));
        Defaults d(Paths::settingsFile());
        EXPECT_EQ(Setting::flag(d, SettingsKeys::showChart), c.onByDefaultKey) << value;
        EXPECT_EQ(Setting::flag(d, SettingsKeys::fillReverse), c.offByDefaultKey) << value;
    }
}

TEST(Defaults, WritesAtomicallyAsSortedJsonAndNotifiesEveryWrite) {
    TempHome home;
    Defaults d(Paths::settingsFile());
    int changes = 0;
    auto subscription = d.observe([&] { ++changes; });
    d.set(SettingsKeys::flaskMode, "wisp");
    d.set(SettingsKeys::dialSession, false);
    d.set(SettingsKeys::dialSession, false);  // the same value still notifies
    EXPECT_EQ(changes, 3);
    // Keys come out sorted, with a two-space indent and a final newline, whatever order they were
    // set in.
    EXPECT_EQ(readFile(Paths::settingsFile()),
              "{\n  \"dial.session\": false,\n  \"flask.mode\": \"wisp\"\n}\n");
    d.remove(SettingsKeys::flaskMode);
    EXPECT_EQ(changes, 4);
    // A fresh Defaults reads the file, showing that the removal reached disk and not only memory.
    EXPECT_EQ(Defaults(Paths::settingsFile()).object("flask.mode"), std::nullopt);
    EXPECT_FALSE(Setting::flag(Defaults(Paths::settingsFile()), SettingsKeys::dialSession));

    // Dropping the subscription object ends the callbacks; later writes count nothing.
    subscription.reset();
    d.set("x", 1);
    EXPECT_EQ(changes, 4);
}

TEST(Defaults, NoticesChangesFromAnotherProcessAsTheyHappen) {
    TempHome home;
    ManualLoop loop;
    // No settings folder yet: it is watched for once it comes.
    Defaults d(Paths::settingsFile());
    d.watch(loop);
    int changes = 0;
    auto subscription = d.observe([&] { ++changes; });

    std::filesystem::create_directories(Paths::configDir());
    writeFromOutside(Paths::settingsFile(), R"({"show.chart": false})");
    EXPECT_TRUE(Setting::flag(d, SettingsKeys::showChart));  // not yet: on the main loop
    loop.runPending();  // no clock moves: the change itself is noticed
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(Setting::flag(d, SettingsKeys::showChart));

    // Advancing the clock with the file unchanged raises no notification, so time alone does not
    // cause one.
    loop.advance(5.0);  // nothing changed since
    EXPECT_EQ(changes, 1);

    // Written in place, as some editors save.
    std::ofstream(Paths::settingsFile(), std::ios::trunc) << R"({"show.chart": true})";
    loop.runPending();
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(Setting::flag(d, SettingsKeys::showChart));
    // Its own writes tell the observers once.
    d.set(SettingsKeys::showToday, false);
    // The watch sees the store's own save, yet the count rises by one for the set alone, not again
    // for the file event.
    loop.runPending();
    EXPECT_EQ(changes, 3);

    std::filesystem::remove(Paths::settingsFile());
    loop.runPending();
    EXPECT_EQ(changes, 4);
    // Removing the file notifies, and show.today, written false above, falls back to its default
    // of on.
    EXPECT_TRUE(Setting::flag(d, SettingsKeys::showToday));

    // The folder removed and made again, then the file.
    std::filesystem::remove_all(Paths::configDir());
    loop.runPending();
    std::filesystem::create_directories(Paths::configDir());
    loop.runPending();
    writeFromOutside(Paths::settingsFile(), R"({"show.today": false})");
    loop.runPending();
    // Only the file's arrival counts as the fifth change: removing and recreating the folder with
    // no file in it notified no one.
    EXPECT_EQ(changes, 5);
    EXPECT_FALSE(Setting::flag(d, SettingsKeys::showToday));
}

TEST(Defaults, NoticesChangesToTheFileALinkLeadsTo) {
    // Settings kept with the user's other configuration files, linked in.
    TempHome home;
    ManualLoop loop;
    const auto dotfiles = home.path() / "dotfiles";
    std::filesystem::create_directories(dotfiles);
    std::filesystem::create_directories(Paths::configDir());
    writeFromOutside(dotfiles / "brimwell.json", R"({"show.chart": false})");
    // The settings path is a link, and writeFromOutside replaces the file behind it each time, so
    // these changes are seen only if the watch follows the link to its target.
    std::filesystem::create_symlink(dotfiles / "brimwell.json", Paths::settingsFile());
    Defaults d(Paths::settingsFile());
    d.watch(loop);
    EXPECT_FALSE(Setting::flag(d, SettingsKeys::showChart));
    int changes = 0;
    auto subscription = d.observe([&] { ++changes; });

    for (const char* value : {"true", "false", "true"}) {
        writeFromOutside(dotfiles / "brimwell.json",
                         std::string(R"({"show.chart": )") + value + "}");
        loop.runPending();
        EXPECT_EQ(Setting::flag(d, SettingsKeys::showChart), value == std::string("true")) << value;
    }
    EXPECT_EQ(changes, 3);
    d.set(SettingsKeys::showToday, false);
    // The store's own save goes through the link: the link stays, and the target holds the last
    // outside value merged with the new key.
    EXPECT_TRUE(std::filesystem::is_symlink(Paths::settingsFile()));
    EXPECT_EQ(json::parse(readFile(dotfiles / "brimwell.json")),
              json::parse(R"({"show.chart": true, "show.today": false})"));
}

TEST(Defaults, HandEditsAndChangesMadeHereBothSurviveInAnyOrder) {
    // An editor saves the file (by renaming its copy over it) just before or after changes made
    // here, with or without the main loop having seen it; every change made on either side
    // stays, also removals.
    TempHome home;
    for (const bool loopRuns : {false, true}) {
        SCOPED_TRACE(loopRuns ? "the loop ran in between" : "straight after");
        std::filesystem::remove_all(Paths::configDir());
        ManualLoop loop;
        Defaults d(Paths::settingsFile());
        d.watch(loop);
        d.set("flask.mode", "fill");
        d.set("dial.week", false);
        d.set("own.amount", 10);

        // The editor: a key added, one changed, one removed.
        writeFromOutside(Paths::settingsFile(),
                         R"({"flask.mode": "wisp", "dial.week": false, "show.chart": false})");
        // When loopRuns is false the store has not seen the editor's save, so the following set
        // must read the file again before writing, or show.chart and the removal of own.amount
        // would be lost.
        if (loopRuns) loop.runPending();
        d.set("dial.session", false);  // a click in the panel
        d.remove("dial.week");
        // The editor's side keeps flask.mode as wisp, adds show.chart and drops own.amount; this
        // side adds dial.session and drops dial.week.
        const json both =
            R"({"flask.mode": "wisp", "show.chart": false, "dial.session": false})"_json;
        EXPECT_EQ(json::parse(readFile(Paths::settingsFile())), both);
        EXPECT_EQ(*d.object("flask.mode"), "wisp");
        EXPECT_EQ(d.object("own.amount"), std::nullopt);

        // And the other way round: a click, then the editor saves the file with it.
        d.set("own.amount", 20);
        writeFromOutside(Paths::settingsFile(),
                         R"({"flask.mode": "claude", "dial.session": false, "own.amount": 20,
                             "own.unit": "usd"})");
        // Only with the loop run is own.unit known before the next set; without it, the next set's
        // re-read brings it in, as the file check below shows.
        if (loopRuns) {
            loop.runPending();
            EXPECT_EQ(*d.object("own.unit"), "usd");
        }
        d.set("notify.at", 90);
        EXPECT_EQ(json::parse(readFile(Paths::settingsFile())),
                  R"({"flask.mode": "claude", "dial.session": false, "own.amount": 20,
                      "own.unit": "usd", "notify.at": 90})"_json);
        // Memory also takes the editor's values after the set, even when the loop never ran.
        EXPECT_EQ(*d.object("flask.mode"), "claude");
    }
}

TEST(Defaults, ChangesThatCouldNotBeSavedStayOverOutsideChanges) {
    // A read-only file: the changes made here apply until a save works, also when the file
    // changes meanwhile, and then they are saved over what it holds.
    TempHome home;
    ManualLoop loop;
    home.write(".config/brimwell/settings.json", R"({"a": 1})");
    ::chmod(Paths::settingsFile().c_str(), 0444);
    Defaults d(Paths::settingsFile());
    d.watch(loop);
    d.set("b", 2);
    // The set applies in memory while the save fails; saveProblem holds the reason as readable
    // text.
    EXPECT_EQ(d.saveProblem(), "the file is read-only");
    // The rename leaves a new file created by ofstream without the read-only mode.
    writeFromOutside(Paths::settingsFile(), R"({"a": 3, "c": 4})");  // writable again
    loop.runPending();
    // Reloading takes a=3 and c=4 from the file but keeps the unsaved b=2 on top: 3 + 2 + 4.
    EXPECT_EQ(d.number("a") + d.number("b") + d.number("c"), 3 + 2 + 4);
    d.set("d", 5);
    EXPECT_EQ(d.saveProblem(), std::nullopt);
    // The next save that works writes the kept b along with d over what the file held.
    EXPECT_EQ(json::parse(readFile(Paths::settingsFile())),
              R"({"a": 3, "b": 2, "c": 4, "d": 5})"_json);
}

TEST(Defaults, MalformedFileReadsEmptyAndIsKeptAsideOnTheFirstWrite) {
    TempHome home;
    for (const char* broken : {"{\"a\": tru", "[1, 2]", "\"text\"", "{\"a\": \"\xff\"}"}) {
        // Each broken text starts from an empty folder, so exactly one kept-aside copy can be
        // counted per case.
        std::filesystem::remove_all(Paths::configDir());
        home.write(".config/brimwell/settings.json", broken);
        Defaults d(Paths::settingsFile());
        // Syntax errors, a top-level array or string, and a byte that is not valid UTF-8 all read
        // as no settings.
        EXPECT_EQ(d.object("a"), std::nullopt) << broken;
        d.set("b", 2);
        EXPECT_EQ(Defaults(Paths::settingsFile()).number("b"), 2) << broken;
        int keptAside = 0;
        for (const auto& entry : std::filesystem::directory_iterator(Paths::configDir())) {
            if (entry.path().filename().string().starts_with("settings.json.malformed-")) {
                ++keptAside;
                EXPECT_EQ(readFile(entry.path()), broken);
            }
        }
        // The first write moves the broken file aside, exactly once and with its bytes unchanged,
        // under a settings.json.malformed- name, then writes a new file.
        EXPECT_EQ(keptAside, 1) << broken;
    }
}

TEST(Defaults, FileLargerThanAMebibyteIsNotReadAndIsKeptAside) {
    TempHome home;
    // A padding of mostBytes characters makes the file larger than the limit, whatever the limit
    // is.
    const std::string large =
        R"({"a": 1, "pad": ")" + std::string(Defaults::mostBytes, 'x') + "\"}";
    home.write(".config/brimwell/settings.json", large);
    Defaults d(Paths::settingsFile());
    EXPECT_EQ(d.object("a"), std::nullopt);
    // An oversized file is not reported as a read problem; it is treated like a malformed one.
    EXPECT_EQ(d.readProblem(), std::nullopt);
    d.set("b", 2);
    // The new file holds only b: nothing from the oversized file was merged in.
    EXPECT_EQ(readFile(Paths::settingsFile()), "{\n  \"b\": 2\n}\n");
    int keptAside = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Paths::configDir()))
        keptAside += entry.path().filename().string().starts_with("settings.json.malformed-") &&
                     readFile(entry.path()) == large;
    EXPECT_EQ(keptAside, 1);
}

TEST(Defaults, FileNestedTooDeepReadsEmptyAndIsKeptAside) {
    TempHome home;
    // 512 levels (the object and 511 arrays) are read; 513 are not, at once.
    home.write(".config/brimwell/settings.json",
               "{\"a\": 1, \"x\": " + std::string(511, '[') + std::string(511, ']') + "}");
    EXPECT_EQ(Defaults(Paths::settingsFile()).number("a"), 1);
    const std::string deep =
        "{\"a\": 1, \"x\": " + std::string(100'000, '[') + std::string(100'000, ']') + "}";
    home.write(".config/brimwell/settings.json", deep);
    Defaults d(Paths::settingsFile());
    EXPECT_EQ(d.object("a"), std::nullopt);
    d.set("b", 2);
    int keptAside = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Paths::configDir()))
        keptAside += readFile(entry.path()) == deep;
    EXPECT_EQ(keptAside, 1);
}

TEST(Defaults, FileThatCannotBeReadIsNeverWrittenOver) {
    const std::string mine = R"({"dial.week": false, "own.amount": 55, "show.chart": false})";
    const struct {
        const char* what;
        std::function<void(const std::filesystem::path&)> make;
        const char* reason;
    } cases[] = {
        {"mode 000",
         [&](const auto& file) {
             std::ofstream(file) << mine;
             ::chmod(file.c_str(), 0);
         },
         "Permission denied"},
        {"a folder", [](const auto& file) { std::filesystem::create_directories(file / "x"); },
         "Is a directory"},
        {"a FIFO", [](const auto& file) { ::mkfifo(file.c_str(), 0600); }, "not a regular file"},
    };
    for (const auto& c : cases) {
        TempHome home;
        std::filesystem::create_directories(Paths::configDir());
        c.make(Paths::settingsFile());
        // As an ordinary user: a start records its first-run flag, then the user changes things.
        EXPECT_EQ(brimwell::test::inChildAsUser(
                      home.path(),
                      [&] {
                          Defaults d(Paths::settingsFile());
                          d.set(SettingsKeys::loginDefaultApplied, true);
                          d.set(SettingsKeys::dialWeek, true);
                          // The sets succeed in memory with no save problem, the reason stays in
                          // readProblem, and reloadIfChanged reports nothing new.
                          return d.readProblem() == c.reason && !d.saveProblem() &&
                                 Setting::flag(d, SettingsKeys::dialWeek) && !d.reloadIfChanged();
                      }),
                  true)
            << c.what;
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Paths::configDir()))
            names.push_back(entry.path().filename().string());
        // Nothing was written: no temporary and no kept-aside copy, only the unreadable entry as
        // it was.
        EXPECT_EQ(names, std::vector<std::string>{"settings.json"}) << c.what;
        if (std::filesystem::is_regular_file(Paths::settingsFile())) {
            EXPECT_EQ(readFile(Paths::settingsFile()), mine) << c.what;
            EXPECT_EQ(std::filesystem::status(Paths::settingsFile()).permissions(),
                      std::filesystem::perms::none);
        }
    }
}

TEST(Defaults, ChangesKeptInMemoryWhileTheFileIsUnreadableAndReadAgainOnceItIsNot) {
    TempHome home;
    ManualLoop loop;
    // A folder stands where the settings file goes, so the file cannot be read.
    std::filesystem::create_directories(Paths::settingsFile());
    Defaults d(Paths::settingsFile());
    d.watch(loop);
    int changes = 0;
    auto subscription = d.observe([&] { ++changes; });
    d.set(SettingsKeys::showChart, false);
    EXPECT_EQ(changes, 1);
    // Touched but still unreadable: what the session set stays.
    std::filesystem::create_directories(Paths::settingsFile() / "y");
    loop.advance(1.0);
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(Setting::flag(d, SettingsKeys::showChart));

    std::filesystem::remove_all(Paths::settingsFile());
    writeFromOutside(Paths::settingsFile(), R"({"show.today": false})");
    loop.advance(1.0);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(d.readProblem(), std::nullopt);
    // Once a real file is read, it replaces what the session set: show.chart is back on by
    // default, unlike the read-only case, where unsaved changes stayed.
    EXPECT_TRUE(Setting::flag(d, SettingsKeys::showChart));
    EXPECT_FALSE(Setting::flag(d, SettingsKeys::showToday));
}

TEST(Defaults, SaveThatFailsSaysWhyUntilOneWorks) {
    const struct {
        const char* what;
        std::function<void(const TempHome&)> make;
        std::function<void(const TempHome&)> mend;
        const char* reason;
        const char* left;  // what the settings file holds while saving fails
    } cases[] = {
        {"read-only file",
         [](const TempHome& home) {
             home.write(".config/brimwell/settings.json", "{\"a\": 1}");
             ::chmod(Paths::settingsFile().c_str(), 0444);
         },
         [](const TempHome&) { ::chmod(Paths::settingsFile().c_str(), 0644); },
         "the file is read-only", "{\"a\": 1}"},
        {"a file where the folder goes",
         [](const TempHome& home) { home.write(".config/brimwell", "not a folder"); },
         [](const TempHome&) { std::filesystem::remove(Paths::configDir()); }, "Not a directory",
         ""},
    };
    for (const auto& c : cases) {
        TempHome home;
        c.make(home);
        Defaults d(Paths::settingsFile());
        // No problem is reported before anything is saved.
        EXPECT_EQ(d.saveProblem(), std::nullopt) << c.what;
        d.set("b", 2);
        d.set("c", 3);
        EXPECT_EQ(d.saveProblem(), c.reason) << c.what;
        // Failing to save is not a read problem: the read-only file is readable, and a file
        // standing where the folder goes reads as no settings.
        EXPECT_EQ(d.readProblem(), std::nullopt) << c.what;
        EXPECT_EQ(readFile(Paths::settingsFile()), c.left) << c.what;

        c.mend(home);
        d.set("d", 4);
        EXPECT_EQ(d.saveProblem(), std::nullopt) << c.what;
        const Defaults again(Paths::settingsFile());
        // The mended save writes b and c from the failed attempts together with d: 2 + 3 + 4.
        EXPECT_EQ(again.number("b") + again.number("c") + again.number("d"), 9) << c.what;
    }
}

TEST(Defaults, FifoInPlaceOfTheFileReadsEmptyWithoutWaiting) {
    TempHome home;
    std::filesystem::create_directories(Paths::configDir());
    ASSERT_EQ(::mkfifo(Paths::settingsFile().c_str(), 0600), 0);
    // Opening a FIFO to read waits for a writer, so this runs in a child to keep the suite from
    // hanging; the read gives nothing, and reloadIfChanged sees no change.
    EXPECT_EQ(brimwell::test::inChild([] {
                  Defaults d(Paths::settingsFile());
                  return !d.object("a") && !d.reloadIfChanged();
              }),
              true);
}

TEST(SettingsKeys, TableHoldsEveryKeyOnceWithItsKindAndDefault) {
    std::set<std::string_view> names;
    for (const auto& key : SettingsKeys::all) names.insert(key.name);
    // Equal sizes mean no key name appears twice in the table.
    EXPECT_EQ(names.size(), SettingsKeys::all.size());
    auto find = [](std::string_view name) {
        for (const auto& key : SettingsKeys::all)
            if (key.name == name) return key.defaultValue;
        ADD_FAILURE() << name;
        return SettingsKeys::Value{};
    };
    // Numeric defaults are stored as double, text as string_view and switches as bool.
    EXPECT_EQ(find("flask.fill"), SettingsKeys::Value(75.0));
    EXPECT_EQ(find("own.amount"), SettingsKeys::Value(10.0));
    EXPECT_EQ(find("flask.color"), SettingsKeys::Value(std::string_view("green")));
    EXPECT_EQ(find("fill.reverse"), SettingsKeys::Value(false));
    EXPECT_EQ(find("show.notes"), SettingsKeys::Value(true));
}
