#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <set>
#include <vector>

#include "platform/Defaults.h"
#include "platform/Paths.h"
#include "platform/SettingsKeys.h"
#include "platform/Show.h"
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
    const struct {
        const char* key;
        bool boolean;
        double number;
        std::optional<std::string> text;
        bool show;
    } cases[] = {
        {"absent", false, 0, std::nullopt, true},
        {"t", true, 1, "1", true},
        {"f", false, 0, "0", false},
        {"zero", false, 0, "0", false},
        {"one", true, 1, "1", true},
        {"two", true, 2, "2", true},
        {"half", true, 0.5, "0.5", true},
        {"big", true, 12345678901234, "12345678901234", true},
        {"yes", true, 0, "YES", true},
        {"no", false, 0, "no", true},
        {"digits", true, -7, " -007", true},
        {"zeros", false, 0, "000", true},
        {"text", false, 0, "hello", true},
        {"num text", true, 2.5, "2.5kg", true},
        {"list", false, 0, std::nullopt, true},
        {"null", false, 0, std::nullopt, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(d.boolean(c.key), c.boolean) << c.key;
        EXPECT_EQ(d.number(c.key), c.number) << c.key;
        EXPECT_EQ(d.text(c.key), c.text) << c.key;
        EXPECT_EQ(Show::on(d, c.key), c.show) << c.key;
    }
    EXPECT_EQ(d.object("list"), json::array({1}));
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
    EXPECT_EQ(readFile(Paths::settingsFile()),
              "{\n  \"dial.session\": false,\n  \"flask.mode\": \"wisp\"\n}\n");
    d.remove(SettingsKeys::flaskMode);
    EXPECT_EQ(changes, 4);
    EXPECT_EQ(Defaults(Paths::settingsFile()).object("flask.mode"), std::nullopt);
    EXPECT_FALSE(Show::on(Defaults(Paths::settingsFile()), SettingsKeys::dialSession));

    subscription.reset();
    d.set("x", 1);
    EXPECT_EQ(changes, 4);
}

TEST(Defaults, NoticesChangesFromAnotherProcessOnTheMainLoop) {
    TempHome home;
    ManualLoop loop;
    Defaults d(Paths::settingsFile());
    d.watch(loop);
    int changes = 0;
    auto subscription = d.observe([&] { ++changes; });

    std::filesystem::create_directories(Paths::configDir());
    writeFromOutside(Paths::settingsFile(), R"({"show.chart": false})");
    EXPECT_TRUE(Show::on(d, SettingsKeys::showChart));  // not yet: seen on the next check
    loop.advance(1.0);
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(Show::on(d, SettingsKeys::showChart));

    loop.advance(5.0);  // nothing changed since
    EXPECT_EQ(changes, 1);

    std::filesystem::remove(Paths::settingsFile());
    loop.advance(1.0);
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(Show::on(d, SettingsKeys::showChart));
}

TEST(Defaults, MalformedFileReadsEmptyAndIsKeptAsideOnTheFirstWrite) {
    TempHome home;
    for (const char* broken : {"{\"a\": tru", "[1, 2]", "\"text\"", "{\"a\": \"\xff\"}"}) {
        std::filesystem::remove_all(Paths::configDir());
        home.write(".config/brimwell/settings.json", broken);
        Defaults d(Paths::settingsFile());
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
        EXPECT_EQ(keptAside, 1) << broken;
    }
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
        EXPECT_EQ(brimwell::test::inChildAsUser(home.path(),
                                                [&] {
                                                    Defaults d(Paths::settingsFile());
                                                    d.set(SettingsKeys::loginDefaultApplied, true);
                                                    d.set(SettingsKeys::dialWeek, true);
                                                    return d.readProblem() == c.reason &&
                                                           !d.saveProblem() &&
                                                           Show::on(d, SettingsKeys::dialWeek) &&
                                                           !d.reloadIfChanged();
                                                }),
                  true)
            << c.what;
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Paths::configDir()))
            names.push_back(entry.path().filename().string());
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
    EXPECT_FALSE(Show::on(d, SettingsKeys::showChart));

    std::filesystem::remove_all(Paths::settingsFile());
    writeFromOutside(Paths::settingsFile(), R"({"show.today": false})");
    loop.advance(1.0);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(d.readProblem(), std::nullopt);
    EXPECT_TRUE(Show::on(d, SettingsKeys::showChart));
    EXPECT_FALSE(Show::on(d, SettingsKeys::showToday));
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
        EXPECT_EQ(d.saveProblem(), std::nullopt) << c.what;
        d.set("b", 2);
        d.set("c", 3);
        EXPECT_EQ(d.saveProblem(), c.reason) << c.what;
        EXPECT_EQ(d.readProblem(), std::nullopt) << c.what;
        EXPECT_EQ(readFile(Paths::settingsFile()), c.left) << c.what;

        c.mend(home);
        d.set("d", 4);
        EXPECT_EQ(d.saveProblem(), std::nullopt) << c.what;
        const Defaults again(Paths::settingsFile());
        EXPECT_EQ(again.number("b") + again.number("c") + again.number("d"), 9) << c.what;
    }
}

TEST(Defaults, FifoInPlaceOfTheFileReadsEmptyWithoutWaiting) {
    TempHome home;
    std::filesystem::create_directories(Paths::configDir());
    ASSERT_EQ(::mkfifo(Paths::settingsFile().c_str(), 0600), 0);
    EXPECT_EQ(brimwell::test::inChild([] {
                  Defaults d(Paths::settingsFile());
                  return !d.object("a") && !d.reloadIfChanged();
              }),
              true);
}

TEST(SettingsKeys, TableHoldsEveryKeyOnceWithItsKindAndDefault) {
    std::set<std::string_view> names;
    for (const auto& key : SettingsKeys::all) names.insert(key.name);
    EXPECT_EQ(names.size(), SettingsKeys::all.size());
    auto find = [](std::string_view name) {
        for (const auto& key : SettingsKeys::all)
            if (key.name == name) return key.defaultValue;
        ADD_FAILURE() << name;
        return SettingsKeys::Value{};
    };
    EXPECT_EQ(find("flask.fill"), SettingsKeys::Value(75.0));
    EXPECT_EQ(find("own.amount"), SettingsKeys::Value(10.0));
    EXPECT_EQ(find("flask.color"), SettingsKeys::Value(std::string_view("green")));
    EXPECT_EQ(find("fill.reverse"), SettingsKeys::Value(false));
    EXPECT_EQ(find("show.notes"), SettingsKeys::Value(true));
}
