/*
 * Tests how Limits reads the limits.json and last-run files under a fresh temporary home, and how
 * Limits::parse turns JSON text into two optional windows, an optional budget and a capture time.
 * TempHome gives each test an empty home, so load and reportsNothing see only the files that test
 * writes. parse is expected to return nothing for text that is not one well-formed JSON object or
 * that holds no usable window or budget, and otherwise to drop wrongly typed fields one by one.
 * Loading also has to refuse oversized files, directories, FIFOs and very deep nesting.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <string>

#include "limits/Limits.h"
#include "support/Process.h"
#include "support/TempHome.h"

using brimwell::limits::distantPast;
using brimwell::limits::Limits;
using brimwell::test::TempHome;

// The five-hour reset is given in whole seconds, the budget's in milliseconds and the week's as
// UTC text, and all three must come out as the same seconds value; the unknown top-level array
// must be skipped rather than fail the load.
TEST(LimitsFile, ReadsBothWindowsABudgetAndTheCaptureTime) {
    TempHome home;
    home.write(".claude/quillmark/limits.json", R"({
        "rate_limits": {
            "five_hour": {"used_percentage": 42.5, "resets_at": 1717000000},
            "seven_day": {"used_percentage": 7, "resets_at": "2024-05-29T16:26:40Z"}
        },
        "budget": {"used_percentage": 12, "resets_at": 1717000000000, "used": 1.5,
                   "limit": 20, "period": "month", "window": 2592000, "unit": "EUR"},
        "captured": 1716990000,
        "unknown": [1, 2, 3]
    })");
    auto limits = Limits::load();
    ASSERT_TRUE(limits);
    EXPECT_EQ(limits->fiveHour, (Limits::Window{42.5, 1717000000.0}));
    EXPECT_EQ(limits->week, (Limits::Window{7, 1717000000.0}));
    ASSERT_TRUE(limits->budget);
    // The Budget fields in brace order are the percent window, used, limit, period, window length
    // in seconds, unit and own; the file has no own field, so it must read as false.
    EXPECT_EQ(*limits->budget,
              (Limits::Budget{{12, 1717000000.0}, 1.5, 20, "month", 2592000.0, "EUR", false}));
    EXPECT_EQ(limits->captured, 1716990000);
}

TEST(LimitsFile, FallsBackFieldByField) {
    struct Case {
        const char* name;
        const char* json;
        std::optional<Limits> expected;
    };
    // A budget with only used_percentage 50 reads as this: no reset, zero used and limit, empty
    // period, no window length and unit USD, so USD also stands in when the unit is absent or
    // null.
    const Limits::Budget bare{{50, std::nullopt}, 0, 0, "", std::nullopt, "USD", false};
    // A file counts only if it has a window with a percentage or a budget, so "only captured" and
    // a window lacking used_percentage give nothing at all. Wrongly typed fields, including
    // captured as text, fall back alone, and captured falls back to distantPast. Reset text with
    // fractional seconds or without a zone loses only the reset. 1e999 overflows a double and
    // rejects the whole text, while 2^64 as an integer is still read as a double.
    const Case cases[] = {
        {"only captured", R"({"captured": 1})", std::nullopt},
        {"window without percentage",
         R"({"rate_limits": {"five_hour": {"resets_at": 1717000000}}})", std::nullopt},
        {"budget with percentage only", R"({"budget": {"used_percentage": 50}})",
         Limits{std::nullopt, std::nullopt, bare, distantPast}},
        {"captured as text", R"({"budget": {"used_percentage": 50}, "captured": "1717000000"})",
         Limits{std::nullopt, std::nullopt, bare, distantPast}},
        {"wrong kinds everywhere",
         R"({"rate_limits": {"five_hour": {"used_percentage": "9"}, "seven_day": [1]},
             "budget": {"used_percentage": 50, "used": "1", "limit": true, "period": 5,
                        "window": "x", "unit": null, "resets_at": {}}})",
         Limits{std::nullopt, std::nullopt, bare, distantPast}},
        {"rate_limits not an object", R"({"rate_limits": 5, "budget": {"used_percentage": 50}})",
         Limits{std::nullopt, std::nullopt, bare, distantPast}},
        {"fractional reset text", R"({"rate_limits": {"five_hour":
             {"used_percentage": 1, "resets_at": "2024-05-29T16:26:40.000Z"}}})",
         Limits{Limits::Window{1, std::nullopt}, std::nullopt, std::nullopt, distantPast}},
        {"reset text without zone", R"({"rate_limits": {"five_hour":
             {"used_percentage": 1, "resets_at": "2024-05-29T16:26:40"}}})",
         Limits{Limits::Window{1, std::nullopt}, std::nullopt, std::nullopt, distantPast}},
        {"number beyond the double range is malformed JSON", R"({"rate_limits": {"five_hour":
             {"used_percentage": 1e999}}, "budget": {"used_percentage": 1}})",
         std::nullopt},
        {"integer beyond 64 bits is a number",
         R"({"rate_limits": {"seven_day": {"used_percentage": 18446744073709551616}}})",
         Limits{std::nullopt, Limits::Window{18446744073709551616.0, std::nullopt}, std::nullopt,
                distantPast}},
        {"top level array", R"([{"budget": {"used_percentage": 1}}])", std::nullopt},
        {"trailing garbage", R"({"budget": {"used_percentage": 1}} x)", std::nullopt},
        {"not UTF-8", "{\"budget\": {\"used_percentage\": 1, \"period\": \"\xff\"}}", std::nullopt},
        {"empty", "", std::nullopt},
        {"NaN literal", R"({"budget": {"used_percentage": NaN}})", std::nullopt},
    };
    // Limits equality includes captured, so each expected value must carry distantPast exactly.
    for (const Case& c : cases) EXPECT_EQ(Limits::parse(c.json), c.expected) << c.name;
}

// Four spellings of one instant: milliseconds, seconds, UTC text, and text two hours later on the
// clock with a +02:00 offset; each must normalise to 1717000000 seconds.
TEST(LimitsFile, MillisecondsSecondsAndTextGiveTheSameReset) {
    for (const char* value : {"1717000000000", "1717000000", "\"2024-05-29T16:26:40Z\"",
                              "\"2024-05-29T18:26:40+02:00\""}) {
        // The value is spliced in unquoted, so the two text spellings carry their own quotes.
        auto limits = Limits::parse(std::string(R"({"rate_limits": {"five_hour":
            {"used_percentage": 1, "resets_at": )") +
                                    value + "}}}");
        ASSERT_TRUE(limits) << value;
        EXPECT_EQ(limits->fiveHour->resets, 1717000000.0) << value;
    }
}

TEST(LimitsFile, MissingOrUnreadableFileIsAbsent) {
    TempHome home;
    EXPECT_FALSE(Limits::load());
    // A directory at the file's path must also count as no file rather than fail.
    std::filesystem::create_directories(home.claude() / "quillmark" / "limits.json");  // a folder
    EXPECT_FALSE(Limits::load());
}

// Exactly 1 MiB (1048576 bytes) must still load and one byte more must not, for limits.json and
// last-run alike. Both files are padded with trailing spaces, which neither format counts, so only
// the size decides.
TEST(LimitsFile, AFileOfMoreThanAMebibyteIsAbsent) {
    TempHome home;
    const std::string json = R"({"rate_limits":{"five_hour":{"used_percentage":5}}})";
    const std::string lastRun = "1750000000 none\n";
    for (const auto& [size, read] :
         {std::pair{size_t{1} << 20, true}, std::pair{(size_t{1} << 20) + 1, false},
          std::pair{size_t{2} << 20, false}}) {
        // Valid files, padded with spaces to `size` bytes.
        home.write(".claude/quillmark/limits.json", json + std::string(size - json.size(), ' '));
        home.write(".claude/quillmark/last-run", lastRun + std::string(size - lastRun.size(), ' '));
        EXPECT_EQ(Limits::load().has_value(), read) << size;
        // The check time equals the recorded run time, so the run is zero seconds old and counts
        // as recent.
        EXPECT_EQ(Limits::reportsNothing(1750000000), read) << size;
    }
}

// Both paths are FIFOs with no writer, which a blocking open for reading would wait on forever;
// load must come back empty and reportsNothing false, and both are called in a child process
// through inChild.
TEST(LimitsFile, FifoInPlaceOfEitherFileIsAbsentWithoutWaiting) {
    TempHome home;
    std::filesystem::create_directories(home.claude() / "quillmark");
    ASSERT_EQ(::mkfifo(Limits::path().c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(Limits::lastRunPath().c_str(), 0600), 0);
    EXPECT_EQ(brimwell::test::inChild([] { return !Limits::load() && !Limits::reportsNothing(0); }),
              true);
}

TEST(LimitsFile, NestedDeeperThan512LevelsIsAbsent) {
    // The file's object is level 1, "rate_limits" level 2: "x" holds 510 more levels at most.
    auto file = [](size_t levels) {
        return R"({"rate_limits":{"five_hour":{"used_percentage":5}},"x":)" +
               std::string(levels, '[') + std::string(levels, ']') + "}";
    };
    // 511 brackets plus the outer object make 512 levels, which is accepted; 512 brackets make 513
    // and are refused, as is a nesting of 100,000.
    EXPECT_TRUE(Limits::parse(file(511)));
    EXPECT_FALSE(Limits::parse(file(512)));
    EXPECT_FALSE(Limits::parse(file(100'000)));
}

// A NaN percentage must make a window unequal to itself, a present reset must differ from a
// missing one, and the own flag must count for budgets. The budget at 145 leaves out unit and own,
// so they take their defaults and own starts false.
TEST(LimitsFile, EqualityCountsTheCaptureAndComparesPercentsTheIeeeWay) {
    Limits a{Limits::Window{10, 5.0}, std::nullopt, std::nullopt, 100};
    Limits b = a;
    EXPECT_EQ(a, b);
    b.captured = 101;
    EXPECT_NE(a, b);
    Limits::Window nan{std::nan(""), std::nullopt};
    EXPECT_NE(nan, nan);
    EXPECT_NE((Limits::Window{1, 5.0}), (Limits::Window{1, std::nullopt}));
    Limits::Budget budget{{1, std::nullopt}, 0, 0, "day", std::nullopt};
    Limits::Budget own = budget;
    own.own = true;
    EXPECT_NE(budget, own);
}

// A last-run text is a time in seconds and a status word, separated by spaces. It reports nothing
// only when the time is a finite number less than 86400 seconds before now, or in the future, and
// the word begins with "none". So now - 86399 passes and now - 86400 fails. std::to_string writes
// a double with six decimals, so these lines also carry fractional seconds.
TEST(LastRun, ReportsNothingOnlyForARecentNone) {
    const double now = 1'800'000'000;
    struct Case {
        std::string text;
        bool expected;
    };
    const Case cases[] = {
        {std::to_string(now - 86399) + " none\n", true},
        {std::to_string(now - 86400) + " none\n", false},
        {std::to_string(now - 10) + " ok\n", false},
        {std::to_string(now + 500) + " none", true},  // a time in the future
        {"  1799999000.5   none-at-all extra words", true},
        {"1799999000 nonesuch", true},  // the status word only has to begin with "none"
        {"1799999000x none", false},
        {"1799999000\nnone", false},  // fields are separated by spaces only
        {"nan none", false},
        {"inf none", false},
        {"none", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Limits::lastRunReportsNothing(c.text, now), c.expected) << c.text;
}

// With no file the answer is false. The appended bytes do not form valid UTF-8, so the whole file
// is refused even though its first two fields would pass.
TEST(LastRun, ReadsTheFileAndRejectsTextThatIsNotUtf8) {
    TempHome home;
    EXPECT_FALSE(Limits::reportsNothing(1000));
    home.write(".claude/quillmark/last-run", "990 none\n");
    EXPECT_TRUE(Limits::reportsNothing(1000));
    home.write(".claude/quillmark/last-run", "990 none \xc3\x28\n");
    EXPECT_FALSE(Limits::reportsNothing(1000));
}
