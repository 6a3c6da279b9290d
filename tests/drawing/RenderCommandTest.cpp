/*
 * Drives RenderCommand's entry points (art, cardFrames, demo, sequence, arrival and preview) into
 * a TempHome and checks the files they leave behind. It compares frame counts and names against
 * framePath, image sizes, and chosen pixels in the grey bands or on a dial. Each command returns 0
 * on success. The failure test captures stderr to check that an unwritable destination gives
 * status 1, exactly one "Couldn't write" line carrying the system's reason, and no file written.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <set>

#include "DialPicture.h"
#include "drawing/Colors.h"
#include "drawing/render/RenderCommand.h"
#include "drawing/render/StripRenders.h"
#include "support/TempHome.h"

using namespace brimwell::drawing;
using namespace brimwell::drawing::render;
namespace RenderCommand = brimwell::drawing::render::RenderCommand;
using brimwell::test::maxDifference;
using brimwell::test::readFile;
using brimwell::test::TempHome;
namespace fs = std::filesystem;

namespace {

QImage load(const fs::path& file) {
    return QImage(QString::fromStdString(file.string()));
}

// The names of the files in a folder.
std::set<std::string> filesIn(const fs::path& folder) {
    std::set<std::string> names;
    // A folder that does not exist reads as holding no files, instead of letting
    // directory_iterator throw.
    if (!fs::exists(folder)) return names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

std::set<std::string> frameNames(char letter, int count) {
    std::set<std::string> names;
    // Names are taken from framePath itself, so the test follows its numbering: letter 'c' with
    // index 2 gives "c002.png".
    for (int i = 0; i < count; ++i) names.insert(fs::path(framePath(".", letter, i)).filename());
    return names;
}

QColor pixel(const QImage& image, int x, int y) {
    return image.pixelColor(x, y);
}

// An opaque grey of the given level, to the nearest of 255 steps.
void expectGrey(const QColor& color, double level) {
    // Level 0.93 gives lround(237.15) = 237; each channel may be off by one step from that.
    int want = static_cast<int>(std::lround(level * 255));
    EXPECT_EQ(color.alpha(), 255);
    EXPECT_NEAR(color.red(), want, 1);
    EXPECT_NEAR(color.green(), want, 1);
    EXPECT_NEAR(color.blue(), want, 1);
}

}  // namespace

TEST(RenderCommand, IconAndCardSizes) {
    TempHome home;
    auto dir = home.path();
    EXPECT_EQ(RenderCommand::art((dir / "a.png").string(), 256, false), 0);
    EXPECT_EQ(load(dir / "a.png").size(), QSize(256, 256));
    EXPECT_EQ(RenderCommand::art((dir / "b.png").string(), 1024, false), 0);
    EXPECT_EQ(load(dir / "b.png").size(), QSize(1024, 1024));
    // The icon's corner pixel is transparent, while the full-bleed card made next must be opaque
    // at the same pixel.
    EXPECT_EQ(qAlpha(load(dir / "b.png").pixel(0, 0)), 0);
    EXPECT_EQ(RenderCommand::art((dir / "c.png").string(), 1024, true), 0);
    QImage card = load(dir / "c.png");
    EXPECT_EQ(card.size(), QSize(1024, 1024));
    EXPECT_EQ(qAlpha(card.pixel(0, 0)), 255);
}

TEST(RenderCommand, CardFramesCountAndNames) {
    TempHome home;
    auto dir = home.path() / "frames";
    fs::create_directory(dir);
    // A count of 0 writes nothing, even though a size is given.
    EXPECT_EQ(RenderCommand::cardFrames(dir.string(), 400, 0), 0);
    EXPECT_TRUE(filesIn(dir).empty());
    EXPECT_EQ(RenderCommand::cardFrames(dir.string(), 40, 3), 0);
    EXPECT_EQ(filesIn(dir), (std::set<std::string>{"c000.png", "c001.png", "c002.png"}));
    EXPECT_EQ(load(dir / "c002.png").size(), QSize(40, 40));
    // The frames run through one cycle: 0, 1/3, 2/3.
    EXPECT_GT(maxDifference(load(dir / "c000.png"), load(dir / "c001.png")), 0);
    // The folder is emptied before the second run, so the file set compared afterwards holds only
    // that run's 36 frames.
    fs::remove_all(dir);
    fs::create_directory(dir);
    EXPECT_EQ(RenderCommand::cardFrames(dir.string(), 800, 36), 0);
    EXPECT_EQ(filesIn(dir), frameNames('c', 36));
    EXPECT_EQ(load(dir / "c035.png").size(), QSize(800, 800));
}

TEST(RenderCommand, DemoWrites154FramesLightOrDark) {
    TempHome home;
    auto light = home.path() / "light";
    auto dark = home.path() / "dark";
    fs::create_directory(light);
    fs::create_directory(dark);
    EXPECT_EQ(RenderCommand::demo(light.string(), Appearance::light), 0);
    EXPECT_EQ(RenderCommand::demo(dark.string(), Appearance::dark), 0);
    EXPECT_EQ(filesIn(light), frameNames('f', 154));
    EXPECT_EQ(filesIn(dark), frameNames('f', 154));
    QImage first = load(light / "f000.png");
    // At 24 pixels per point this frame is 24.58 × 24 points.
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
    EXPECT_EQ(RenderCommand::sequence(seq.string()), 0);
    EXPECT_EQ(filesIn(seq), frameNames('s', 94));
    QImage frame = load(seq / "s050.png");
    // In the 704 × 192 frame, the top-left pixel lies in the light band and the top-right pixel in
    // the dark band.
    EXPECT_EQ(frame.size(), QSize(704, 192));
    expectGrey(pixel(frame, 1, 1), 0.93);    // light band
    expectGrey(pixel(frame, 703, 1), 0.15);  // dark band

    auto arrival = home.path() / "arrival.png";
    EXPECT_EQ(RenderCommand::arrival(arrival.string()), 0);
    QImage strip = load(arrival);
    EXPECT_EQ(strip.size(), QSize(992, 224));
    // Row 10 lies within the strip's transparent top.
    EXPECT_EQ(pixel(strip, 500, 10).alpha(), 0);  // the top 8 points stay transparent
    expectGrey(pixel(strip, 500, 40), 0.93);
    expectGrey(pixel(strip, 500, 220), 0.15);

    auto preview = home.path() / "preview.png";
    EXPECT_EQ(RenderCommand::preview(preview.string(), 0), 0);
    EXPECT_EQ(load(preview).size(), QSize(896, 224));
    auto moved = home.path() / "moved.png";
    EXPECT_EQ(RenderCommand::preview(moved.string(), 1.5), 0);
    // Phase 1.5 must change the file's bytes compared with phase 0.
    EXPECT_NE(readFile(preview), readFile(moved));
}

TEST(RenderCommand, DialsReadTheReverseSetting) {
    TempHome home;
    auto plain = home.path() / "plain.png";
    EXPECT_EQ(RenderCommand::preview(plain.string(), 0), 0);
    // Writing the settings file under the temporary home turns on fill.reverse, which preview
    // reads before it draws.
    home.write(".config/brimwell/settings.json", R"({"fill.reverse": true})");
    auto reversed = home.path() / "reversed.png";
    EXPECT_EQ(RenderCommand::preview(reversed.string(), 0), 0);
    // Dial 1 shows 0 %: empty, or full when reversed. Its flask's bottom on the light band is
    // at (24 + 6 + 8, 28 + 1.6) points, 4 pixels per point.
    int x = 38 * 4, y = 224 - 31 * 4;
    expectGrey(pixel(load(plain), x, y), 0.93);
    QColor full = pixel(load(reversed), x, y);
    EXPECT_NEAR(full.hueF(), Colors::levelColor(0).toHsb().hue, 0.02);
}

namespace {

struct Outcome {
    int status;
    std::string err;
};

Outcome runCapturing(const std::function<int()>& command) {
    ::testing::internal::CaptureStderr();
    const int status = command();
    return {status, ::testing::internal::GetCapturedStderr()};
}

}  // namespace

TEST(RenderCommand, FailuresAreReportedBeforeRenderingWithStatus1) {
    TempHome home;
    const fs::path dir = home.path();
    const std::string missing = (dir / "no" / "x.png").string();
    const std::string folder = (dir / "folder").string();
    const std::string file = home.write("file", "").string();
    const std::string noFolder = (dir / "no").string();
    fs::create_directory(folder);
    const struct {
        std::function<int()> command;
        std::string err;
    } cases[] = {
        {[&] { return RenderCommand::art(missing, 32, false); },
         "Couldn't write " + missing + ": No such file or directory"},
        {[&] { return RenderCommand::art(folder, 32, true); },
         "Couldn't write " + folder + ": Is a directory"},
        {[&] { return RenderCommand::preview(folder, 0); },
         "Couldn't write " + folder + ": Is a directory"},
        {[&] { return RenderCommand::arrival(file + "/x.png"); },
         "Couldn't write " + file + "/x.png: Not a directory"},
        {[&] { return RenderCommand::demo(noFolder, Appearance::light); },
         "Couldn't write " + noFolder + ": No such file or directory"},
        {[&] { return RenderCommand::sequence(file); },
         "Couldn't write " + file + ": Not a directory"},
        {[&] { return RenderCommand::cardFrames(noFolder, 8, 2); },
         "Couldn't write " + noFolder + ": No such file or directory"},
        // Written, and the write fails.
        {[&] { return RenderCommand::art("/dev/full", 8, false); },
         "Couldn't write /dev/full: No space left on device"},
    };
    // Each case must fail with status 1 and exactly its one message line, including the trailing
    // newline.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        Outcome outcome = runCapturing(c.command);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.err, c.err + "\n");
    }
    // Nothing was written by any failing case: the folder is still empty, no "no" directory was
    // created, and the plain file is unchanged.
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_FALSE(fs::exists(dir / "no"));
    EXPECT_EQ(readFile(file), "");

    // A frame count of 0 asks for nothing, wherever: nothing written, status 0, silent.
    Outcome none = runCapturing([&] { return RenderCommand::cardFrames(noFolder, 8, 0); });
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.err, "");
}
