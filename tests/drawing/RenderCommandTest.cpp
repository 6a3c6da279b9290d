#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>

#include "DialPicture.h"
#include "drawing/Colors.h"
#include "drawing/render/RenderCommand.h"
#include "drawing/render/StripRenders.h"
#include "support/TempHome.h"

using namespace brimwell::drawing;
using namespace brimwell::drawing::render;
using brimwell::test::maxDifference;
using brimwell::test::readFile;
using brimwell::test::TempHome;
namespace fs = std::filesystem;

namespace {

std::optional<int> run(std::vector<std::string> args) {
    args.insert(args.begin(), "brimwell");
    return runRenderCommand(args);
}

QImage load(const fs::path& file) {
    return QImage(QString::fromStdString(file.string()));
}

// The names of the files in a folder.
std::set<std::string> filesIn(const fs::path& folder) {
    std::set<std::string> names;
    if (!fs::exists(folder)) return names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

std::set<std::string> frameNames(char letter, int count) {
    std::set<std::string> names;
    for (int i = 0; i < count; ++i) names.insert(fs::path(framePath(".", letter, i)).filename());
    return names;
}

QColor pixel(const QImage& image, int x, int y) {
    return image.pixelColor(x, y);
}

// An opaque grey of the given level, to the nearest of 255 steps.
void expectGrey(const QColor& color, double level) {
    int want = static_cast<int>(std::lround(level * 255));
    EXPECT_EQ(color.alpha(), 255);
    EXPECT_NEAR(color.red(), want, 1);
    EXPECT_NEAR(color.green(), want, 1);
    EXPECT_NEAR(color.blue(), want, 1);
}

}  // namespace

TEST(RenderCommand, ParsesIntegersWithASignAndDigitsOnly) {
    const struct {
        const char* text;
        std::optional<long long> value;
    } cases[] = {
        {"256", 256},
        {"+256", 256},
        {"-5", -5},
        {"0", 0},
        {"007", 7},
        {"", {}},
        {"+", {}},
        {"-", {}},
        {"abc", {}},
        {"12px", {}},
        {" 12", {}},
        {"12 ", {}},
        {"+-3", {}},
        {"--3", {}},
        {"1.5", {}},
        {"1e3", {}},
        {"9223372036854775807", 9223372036854775807LL},
        {"9223372036854775808", {}},
        {"-9223372036854775808", INT64_MIN},
        {"99999999999999999999", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(parseInteger(c.text), c.value) << c.text;
}

TEST(RenderCommand, ParsesDecimalNumbersOnly) {
    const struct {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"0", 0.0}, {"1.5", 1.5},  {"-2", -2.0}, {"+.25", 0.25},    {"3.", 3.0},   {"2e-3", 2e-3},
        {"", {}},   {"nan", {}},   {"inf", {}},  {"-infinity", {}}, {"0x10", {}},  {" 1", {}},
        {"1 ", {}}, {"1e999", {}}, {"1..2", {}}, {"e3", {}},        {"phase", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(parseDecimal(c.text), c.value) << c.text;
}

TEST(RenderCommand, IconAndCardSizes) {
    TempHome home;
    auto dir = home.path();
    EXPECT_EQ(run({"--render-icon", (dir / "a.png").string(), "256"}), 0);
    EXPECT_EQ(load(dir / "a.png").size(), QSize(256, 256));
    EXPECT_EQ(run({"--render-icon", (dir / "b.png").string(), "abc"}), 0);
    EXPECT_EQ(load(dir / "b.png").size(), QSize(1024, 1024));
    EXPECT_EQ(qAlpha(load(dir / "b.png").pixel(0, 0)), 0);
    EXPECT_EQ(run({"--render-card", (dir / "c.png").string(), ""}), 0);
    QImage card = load(dir / "c.png");
    EXPECT_EQ(card.size(), QSize(1024, 1024));
    EXPECT_EQ(qAlpha(card.pixel(0, 0)), 255);
}

TEST(RenderCommand, CardFramesCountAndNames) {
    TempHome home;
    auto dir = home.path() / "frames";
    fs::create_directory(dir);
    EXPECT_EQ(run({"--render-card-frames", dir.string(), "400", "0"}), 0);
    EXPECT_TRUE(filesIn(dir).empty());
    EXPECT_EQ(run({"--render-card-frames", dir.string(), "40", "3"}), 0);
    EXPECT_EQ(filesIn(dir), (std::set<std::string>{"c000.png", "c001.png", "c002.png"}));
    EXPECT_EQ(load(dir / "c002.png").size(), QSize(40, 40));
    // The frames run through one cycle: 0, 1/3, 2/3.
    EXPECT_GT(maxDifference(load(dir / "c000.png"), load(dir / "c001.png")), 0);
    fs::remove_all(dir);
    fs::create_directory(dir);
    EXPECT_EQ(run({"--render-card-frames", dir.string(), "x", "y"}), 0);  // 800 px, 36 frames
    EXPECT_EQ(filesIn(dir), frameNames('c', 36));
    EXPECT_EQ(load(dir / "c035.png").size(), QSize(800, 800));
}

TEST(RenderCommand, DemoWrites154FramesLightOrDark) {
    TempHome home;
    auto light = home.path() / "light";
    auto dark = home.path() / "dark";
    fs::create_directory(light);
    fs::create_directory(dark);
    EXPECT_EQ(run({"--render-demo", light.string()}), 0);
    EXPECT_EQ(run({"--dark", "--render-demo", dark.string()}), 0);
    EXPECT_EQ(filesIn(light), frameNames('f', 154));
    EXPECT_EQ(filesIn(dark), frameNames('f', 154));
    QImage first = load(light / "f000.png");
    EXPECT_EQ(first.size(), QSize(590, 576));
    // The faint outline's lowest point, (3 + 1 + 7, 3 + 1 + 0.6) points at 24 per point:
    // black on light, white on dark.
    QColor lightOutline = pixel(first, 11 * 24, 576 - static_cast<int>(4.6 * 24));
    QColor darkOutline = pixel(load(dark / "f000.png"), 11 * 24, 576 - static_cast<int>(4.6 * 24));
    EXPECT_GT(lightOutline.alpha(), 40);
    EXPECT_LT(lightOutline.value(), 40);
    EXPECT_GT(darkOutline.value(), 220);
    // The last frame is nearly full: liquid high in the flask.
    EXPECT_GT(pixel(load(light / "f153.png"), 11 * 24, 576 - 14 * 24).alpha(), 200);
    // Background stays transparent.
    EXPECT_EQ(pixel(first, 2, 2).alpha(), 0);
}

TEST(RenderCommand, SequenceArrivalAndPreviewSizesAndBands) {
    TempHome home;
    auto seq = home.path() / "seq";
    fs::create_directory(seq);
    EXPECT_EQ(run({"--render-sequence", seq.string()}), 0);
    EXPECT_EQ(filesIn(seq), frameNames('s', 94));
    QImage frame = load(seq / "s050.png");
    EXPECT_EQ(frame.size(), QSize(704, 192));
    expectGrey(pixel(frame, 1, 1), 0.93);    // light band
    expectGrey(pixel(frame, 703, 1), 0.15);  // dark band

    auto arrival = home.path() / "arrival.png";
    EXPECT_EQ(run({"--arrival-strip", arrival.string()}), 0);
    QImage strip = load(arrival);
    EXPECT_EQ(strip.size(), QSize(992, 224));
    EXPECT_EQ(pixel(strip, 500, 10).alpha(), 0);  // the top 8 points stay transparent
    expectGrey(pixel(strip, 500, 40), 0.93);
    expectGrey(pixel(strip, 500, 220), 0.15);

    auto preview = home.path() / "preview.png";
    EXPECT_EQ(run({"--preview", preview.string()}), 0);
    EXPECT_EQ(load(preview).size(), QSize(896, 224));
    auto zero = home.path() / "zero.png";
    EXPECT_EQ(run({"--preview", zero.string(), "0"}), 0);
    EXPECT_EQ(readFile(preview), readFile(zero));
    auto junk = home.path() / "junk.png";
    EXPECT_EQ(run({"--preview", junk.string(), "nan"}), 0);
    EXPECT_EQ(readFile(preview), readFile(junk));
    auto moved = home.path() / "moved.png";
    EXPECT_EQ(run({"--preview", moved.string(), "1.5"}), 0);
    EXPECT_NE(readFile(preview), readFile(moved));
}

TEST(RenderCommand, DialsReadTheReverseSetting) {
    TempHome home;
    auto plain = home.path() / "plain.png";
    EXPECT_EQ(run({"--preview", plain.string()}), 0);
    home.write(".config/brimwell/settings.json", R"({"fill.reverse": true})");
    auto reversed = home.path() / "reversed.png";
    EXPECT_EQ(run({"--preview", reversed.string()}), 0);
    // Dial 1 shows 0 %: empty, or full when reversed. Its flask's bottom on the light band is
    // at (24 + 6 + 8, 28 + 1.6) points, 4 pixels per point.
    int x = 38 * 4, y = 224 - 31 * 4;
    expectGrey(pixel(load(plain), x, y), 0.93);
    QColor full = pixel(load(reversed), x, y);
    EXPECT_NEAR(full.hueF(), Colors::levelColor(0).toHsb().hue, 0.02);
}

TEST(RenderCommand, PrecedenceAndMissingArguments) {
    TempHome home;
    auto dir = home.path();
    // Not enough arguments after a command: skipped; with no other command, none applies.
    EXPECT_EQ(run({"--render-icon", (dir / "i.png").string()}), std::nullopt);
    EXPECT_EQ(run({}), std::nullopt);
    EXPECT_EQ(run({"--version"}), std::nullopt);
    EXPECT_EQ(run({"--render-card-frames", "a", "1"}), std::nullopt);
    EXPECT_EQ(run({"--preview"}), std::nullopt);
    EXPECT_EQ(run({"--render-icon"}), std::nullopt);
    EXPECT_TRUE(filesIn(dir / "none").empty());
    // A skipped command lets a later one run.
    EXPECT_EQ(run({"--preview", (dir / "p.png").string(), "--render-icon", "x.png"}), 0);
    EXPECT_TRUE(fs::exists(dir / "p.png"));
    EXPECT_FALSE(fs::exists(dir / "x.png"));
    // Whole, exact arguments only.
    EXPECT_EQ(run({"--Preview", (dir / "q.png").string()}), std::nullopt);
    EXPECT_EQ(run({"--preview=x"}), std::nullopt);
    // The sequence comes before the preview.
    auto seq = dir / "seq";
    fs::create_directory(seq);
    EXPECT_EQ(run({"--preview", (dir / "p2.png").string(), "--render-sequence", seq.string()}), 0);
    EXPECT_EQ(filesIn(seq).size(), 94u);
    EXPECT_FALSE(fs::exists(dir / "p2.png"));
    // The icon comes before everything; the first occurrence of a command counts.
    EXPECT_EQ(run({"--render-card", (dir / "card.png").string(), "16", "--render-icon",
                   (dir / "icon.png").string(), "16", "--render-icon",
                   (dir / "second.png").string(), "16"}),
              0);
    EXPECT_TRUE(fs::exists(dir / "icon.png"));
    EXPECT_FALSE(fs::exists(dir / "card.png"));
    EXPECT_FALSE(fs::exists(dir / "second.png"));
}

namespace {

struct Outcome {
    std::optional<int> status;
    std::string err;
};

Outcome runCapturing(std::vector<std::string> args) {
    ::testing::internal::CaptureStderr();
    auto status = run(std::move(args));
    return {status, ::testing::internal::GetCapturedStderr()};
}

}  // namespace

TEST(RenderCommand, FailuresAreReportedBeforeRenderingWithStatus1) {
    TempHome home;
    const fs::path dir = home.path();
    const std::string missing = (dir / "no" / "x.png").string();
    const std::string folder = (dir / "folder").string();
    const std::string file = home.write("file", "").string();
    fs::create_directory(folder);
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--render-icon", missing, "32"},
         "Couldn't write " + missing + ": No such file or directory"},
        {{"--render-card", folder, "32"}, "Couldn't write " + folder + ": Is a directory"},
        {{"--preview", folder}, "Couldn't write " + folder + ": Is a directory"},
        {{"--arrival-strip", file + "/x.png"},
         "Couldn't write " + file + "/x.png: Not a directory"},
        {{"--render-demo", (dir / "no").string()},
         "Couldn't write " + (dir / "no").string() + ": No such file or directory"},
        {{"--render-sequence", file}, "Couldn't write " + file + ": Not a directory"},
        {{"--render-card-frames", (dir / "no").string(), "8", "2"},
         "Couldn't write " + (dir / "no").string() + ": No such file or directory"},
        // Written, and the write fails.
        {{"--render-icon", "/dev/full", "8"}, "Couldn't write /dev/full: No space left on device"},
        // Arguments out of range.
        {{"--render-icon", missing, "0"},
         "--render-icon: the size must be 1 to 8192 pixels, not 0"},
        {{"--render-card", folder, "8193"},
         "--render-card: the size must be 1 to 8192 pixels, not 8193"},
        {{"--render-card-frames", folder, "-4", "2"},
         "--render-card-frames: the size must be 1 to 8192 pixels, not -4"},
        {{"--render-card-frames", folder, "8", "-2"},
         "--render-card-frames: the count must be 0 to 10000, not -2"},
        {{"--render-card-frames", folder, "8", "10001"},
         "--render-card-frames: the count must be 0 to 10000, not 10001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        Outcome outcome = runCapturing(c.args);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.err, c.err + "\n");
    }
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_FALSE(fs::exists(dir / "no"));
    EXPECT_EQ(readFile(file), "");

    // A frame count of 0 asks for nothing, wherever: nothing written, status 0, silent.
    Outcome none = runCapturing({"--render-card-frames", (dir / "no").string(), "8", "0"});
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.err, "");
}
