// Costs of drawing the dials: one frame of the two-dial strip as the tray draws it (scale 2),
// and the whole 154-frame demo render with its PNG files.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>

#include "drawing/DialStrip.h"
#include "drawing/render/StripRenders.h"
#include "platform/Defaults.h"
#include "platform/Paths.h"

using namespace brimwell::drawing;

namespace {

// Runs the strip through a 36-frame cycle, one frame per iteration.
void stripFrames(benchmark::State& state, DialStrip strip) {
    int frame = 0;
    for (auto _ : state) {
        strip.phase = 2 * std::numbers::pi * (frame++ % 36) / 36;
        QImage image = strip.render(2, Appearance::dark, false);
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_TwoDialStripFrame(benchmark::State& state) {
    DialStrip strip;
    strip.pairs = {{45.0, 0.4}, {70.0, 0.7}};
    stripFrames(state, strip);
}
BENCHMARK(BM_TwoDialStripFrame)->Unit(benchmark::kMicrosecond);

// The dearest frames: both dials glowing mid-arrival, with their shadows.
void BM_TwoDialStripArrivingFrame(benchmark::State& state) {
    DialStrip strip;
    strip.pairs = {{45.0, 0.4}, {70.0, 0.7}};
    strip.arrivals = {0.3, 0.3};
    stripFrames(state, strip);
}
BENCHMARK(BM_TwoDialStripArrivingFrame)->Unit(benchmark::kMicrosecond);

void BM_TwoWispStripFrame(benchmark::State& state) {
    DialStrip strip;
    strip.pairs = {{std::nullopt, std::nullopt}, {std::nullopt, std::nullopt}};
    stripFrames(state, strip);
}
BENCHMARK(BM_TwoWispStripFrame)->Unit(benchmark::kMicrosecond);

void BM_Demo154Frames(benchmark::State& state) {
    auto dir = std::filesystem::path(std::getenv("HOME")) / "demo";
    std::filesystem::create_directories(dir);
    brimwell::platform::Defaults settings(brimwell::platform::Paths::settingsFile());
    for (auto _ : state) {
        benchmark::DoNotOptimize(render::renderDemo(dir.string(), Appearance::light, settings));
    }
}
BENCHMARK(BM_Demo154Frames)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// Everything runs in a temporary home so nothing touches the real ~/.config.
int main(int argc, char** argv) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "brimwell-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 1;
    setenv("HOME", pattern.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (pattern + "/.config").c_str(), 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(pattern);
    return 0;
}
