// The panel's frame budget, measured over a million records: opening it (the popup asks it to
// re-read the status line and the login item and redraw, then it is painted) and redrawing it
// after the store publishes a scan that added a few replies. Both must fit in one frame (16 ms).
// Everything lives in a temporary home; the widgets are painted on Qt's offscreen platform.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <QApplication>
#include <QImage>

#include "bench/BenchLoop.h"
#include "bench/ReplyLines.h"
#include "bench/TempDir.h"
#include "panel/Panel.h"
#include "platform/Defaults.h"
#include "platform/Paths.h"
#include "usage/Store.h"

namespace {

using namespace brimwell;

// The store with a million records, the settings and the panel, made once.
struct Scene {
    bench::BenchLoop loop;
    platform::Defaults defaults{platform::Paths::settingsFile()};
    uint64_t next = 0;
    std::filesystem::path root = platform::Paths::projectsDir();
    usage::Store store{loop, defaults, usage::Store::systemClock, {makeTree(root, next)}};
    panel::Panel panel{store, defaults};

    static std::filesystem::path makeTree(const std::filesystem::path& root, uint64_t& next) {
        bench::writeReplies(root, 1000, 1000, next, usage::Store::systemClock());
        return root;
    }
    Scene() {
        loop.runPosted();  // the first scan
        QApplication::processEvents();
        if (store.recs().size() != next) std::abort();
    }
    // Paints the panel as the screen would, at scale 2.
    void paint() {
        QImage image(panel.size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        panel.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
};

// Made in main, so that it goes before the application does.
Scene* current = nullptr;

Scene& scene() {
    return *current;
}

void BM_OpenPanelOver1MRecords(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) {
        s.panel.aboutToShow();
        s.paint();
    }
    state.counters["records"] = static_cast<double>(s.store.recs().size());
}

void BM_RedrawAfterPublicationOver1MRecords(benchmark::State& state) {
    Scene& s = scene();
    const auto log = s.root / "-home-me-project-0" / "session-0.jsonl";
    for (auto _ : state) {
        state.PauseTiming();
        std::string more;
        for (int i = 0; i < 3; ++i) more += bench::replyLine(s.next++, usage::Store::systemClock());
        FILE* out = std::fopen(log.c_str(), "ab");
        std::fwrite(more.data(), 1, more.size(), out);
        std::fclose(out);
        s.store.scan();
        s.loop.waitForPost();
        state.ResumeTiming();
        s.loop.runPosted();             // the publication, on the main thread
        QApplication::processEvents();  // the redraw it queued
        s.paint();
    }
    if (s.store.recs().size() != s.next) state.SkipWithError("records went missing");
    state.counters["records"] = static_cast<double>(s.store.recs().size());
}

}  // namespace

BENCHMARK(BM_OpenPanelOver1MRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedrawAfterPublicationOver1MRecords)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Never the user's own logs or settings: a home of its own, removed at the end.
    bench::TempDir home;
    setenv("HOME", home.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home.path() / ".config").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Scene s;
    current = &s;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
