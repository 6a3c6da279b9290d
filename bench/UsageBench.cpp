// The usage engine's speed and memory goals, measured. Every tree is written under a fresh
// folder in $TMPDIR (or /tmp) and removed at the end. BRIMWELL_BENCH_BYTES sets the size of the
// realistic tree (default 1 GiB).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchLoop.h"
#include "bench/LogTreeGenerator.h"
#include "bench/ReplyLines.h"
#include "bench/TempDir.h"
#include "platform/Calendar.h"
#include "platform/Defaults.h"
#include "platform/Locale.h"
#include "usage/Aggregates.h"
#include "usage/Scanner.h"
#include "usage/Store.h"
#include "usage/Totals.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace brimwell;
using bench::BenchLoop;
using bench::replyLine;
using bench::TempDir;
using bench::writeReplies;

double now() {
    return usage::Store::systemClock();
}

std::vector<std::string> logFiles(const fs::path& root) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file() && entry.path().extension() == ".jsonl")
            files.push_back(entry.path().string());
    return files;
}

// Runs `cat` on the files with its output thrown away.
void cat(const std::vector<std::string>& files) {
    std::vector<char*> argv{const_cast<char*>("cat")};
    for (const auto& f : files) argv.push_back(const_cast<char*>(f.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    if (posix_spawnp(&pid, "cat", &actions, nullptr, argv.data(), environ) != 0) std::abort();
    posix_spawn_file_actions_destroy(&actions);
    int status;
    waitpid(pid, &status, 0);
}

// The realistic tree, written once for all benchmarks that read it.
struct RealisticTree {
    TempDir dir;
    fs::path root = dir.path() / "projects";
    bench::LogTreeGenerator::Written written;
    std::vector<std::string> files;
    uint64_t bytes = 0;

    RealisticTree() {
        bench::LogTreeGenerator::Options options;
        const char* size = std::getenv("BRIMWELL_BENCH_BYTES");
        options.bytes = size ? std::strtoull(size, nullptr, 10) : (1ull << 30);
        options.now = now();
        options.hugeLines = 4;
        written = bench::LogTreeGenerator::generate(root, options);
        files = logFiles(root);
        for (const auto& f : files) bytes += fs::file_size(f);
        // Written pages still on their way to the disk would compete with the rounds.
        sync();
        cat(files);  // warm the page cache
    }
};

RealisticTree& realistic() {
    static RealisticTree tree;
    return tree;
}

double seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The first scan of the realistic tree and `cat` of the same files, taken in turns so that both
// see the same machine. The iteration time is the scan's; the counters give both and their
// ratio (best and median of the rounds).
void BM_FirstScanBesideCat(benchmark::State& state) {
    RealisticTree& tree = realistic();
    std::vector<double> scans, cats;
    usage::Totals counted;
    for (auto _ : state) {
        cats.push_back(seconds([&] { cat(tree.files); }));
        std::optional<usage::Scanner> scanner;
        const double scan = seconds([&] {
            scanner.emplace(std::vector{tree.root});
            scanner->scan();
        });
        counted = usage::Aggregates::totals(scanner->all(), std::nullopt);
        scans.push_back(scan);
        state.SetIterationTime(scan);
    }
    // Every reply once, at its final size.
    if (counted != tree.written.totals)
        state.SkipWithError("the scan counted other totals than were written");
    const auto replies = counted.replies;
    std::sort(scans.begin(), scans.end());
    std::sort(cats.begin(), cats.end());
    const double medianScan = scans[scans.size() / 2], medianCat = cats[cats.size() / 2];
    state.SetBytesProcessed(static_cast<int64_t>(tree.bytes) * state.iterations());
    state.counters["GB"] = static_cast<double>(tree.bytes) / 1e9;
    state.counters["replies"] = static_cast<double>(replies);
    state.counters["cat_best_ms"] = cats.front() * 1000;
    state.counters["scan_best_ms"] = scans.front() * 1000;
    state.counters["ratio_best"] = scans.front() / cats.front();
    state.counters["ratio_median"] = medianScan / medianCat;
}

void BM_RescanUnchanged1000Files(benchmark::State& state) {
    TempDir dir;
    uint64_t next = 0;
    writeReplies(dir.path(), 1000, 20, next, now());
    usage::Scanner scanner({dir.path()});
    scanner.scan();
    for (auto _ : state) {
        auto outcome = scanner.scan();
        benchmark::DoNotOptimize(outcome);
    }
    state.counters["files"] = 1000;
}

// The own limit on in dollars a month, so that each publication also prices the month's records.
void setOwnLimitInDollarsAMonth(platform::Defaults& defaults) {
    defaults.set("own.on", true);
    defaults.set("own.unit", "usd");
    defaults.set("own.period", "month");
    defaults.set("own.amount", 100);
}

void append(const fs::path& log, const std::string& text) {
    FILE* out = std::fopen(log.c_str(), "ab");
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
}

// With the argument 1, the own limit is on in dollars a month, so that each publication also
// prices the records of the current month.
void BM_ScanAddingFewTo1MRecordsWithPublication(benchmark::State& state) {
    TempDir dir;
    const fs::path root = dir.path() / ".claude" / "projects";
    uint64_t next = 0;
    writeReplies(root, 1000, 1000, next, now());
    BenchLoop loop;
    platform::Defaults defaults(dir.path() / "settings.json");
    if (state.range(0) != 0) setOwnLimitInDollarsAMonth(defaults);
    usage::Store store(loop, defaults, now, {root});
    loop.runPosted();  // the first scan: a million records
    const fs::path log = root / "-home-me-project-0" / "session-0.jsonl";
    for (auto _ : state) {
        state.PauseTiming();
        std::string more;
        for (int i = 0; i < 3; ++i) more += replyLine(next++, now());
        append(log, more);
        state.ResumeTiming();
        store.scan();
        loop.runPosted();
    }
    if (store.recs().size() != next) state.SkipWithError("records went missing");
    if (state.range(0) != 0 && !(store.limits() && store.limits()->budget))
        state.SkipWithError("the own limit was not published");
    state.counters["records"] = static_cast<double>(store.recs().size());
}

// Replies that were still streaming at the last scan: each round, the next lines of three of
// them arrive with a larger output count, among a million records. With `anywhere` 0 the three
// are among the newest (as replies streaming now are); with 1 anywhere in the list (say, lines
// met in a copy first). With `own_usd_month` 1 the own limit is on in dollars a month.
void BM_ScanRaisingFewOf1MRecordsWithPublication(benchmark::State& state) {
    TempDir dir;
    const fs::path root = dir.path() / ".claude" / "projects";
    uint64_t next = 0;
    writeReplies(root, 1000, 1000, next, now());
    const uint64_t streaming = next, count = 3000;
    const fs::path log = root / "-home-me-project-0" / "session-0.jsonl";
    std::string lines;
    for (uint64_t i = 0; i < count; ++i)
        lines += replyLine(next++, now() - 600 + static_cast<double>(i) * 0.2, 3);
    append(log, lines);
    BenchLoop loop;
    platform::Defaults defaults(dir.path() / "settings.json");
    if (state.range(1) != 0) setOwnLimitInDollarsAMonth(defaults);
    usage::Store store(loop, defaults, now, {root});
    loop.runPosted();  // the first scan: a million records
    std::mt19937_64 random(5);
    int64_t output = 300;
    for (auto _ : state) {
        state.PauseTiming();
        std::string more;
        ++output;
        for (int i = 0; i < 3; ++i) {
            const uint64_t n = state.range(0) != 0 ? random() % next : streaming + random() % count;
            more += replyLine(n, now(), output);
        }
        append(log, more);
        state.ResumeTiming();
        store.scan();
        loop.runPosted();
    }
    if (store.recs().size() != next) state.SkipWithError("a line counted as a reply of its own");
    if (store.totals(std::nullopt).output < output) state.SkipWithError("the counts did not grow");
    if (state.range(1) != 0 && !(store.limits() && store.limits()->budget))
        state.SkipWithError("the own limit was not published");
    state.counters["records"] = static_cast<double>(store.recs().size());
}

size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void BM_MemoryPerCountedReply(benchmark::State& state) {
    TempDir dir;
    uint64_t next = 0;
    writeReplies(dir.path(), 1000, 1000, next, now());
    for (auto _ : state) {
        malloc_trim(0);
        const size_t before = heapInUse();
        auto scanner = std::make_unique<usage::Scanner>(std::vector{dir.path()});
        scanner->scan();
        const size_t after = heapInUse();
        const auto replies = static_cast<double>(scanner->all().size());
        state.counters["replies"] = replies;
        // The key table is mapped apart from the heap once it takes 2 MiB (LargeAllocator).
        const size_t mapped = scanner->keyBytes() >= (size_t{2} << 20) ? scanner->keyBytes() : 0;
        state.counters["heap_bytes_per_reply"] =
            static_cast<double>(after - before + mapped) / replies;
        state.counters["record_bytes"] = sizeof(usage::Rec);
        state.counters["key_bytes_per_reply"] = static_cast<double>(scanner->keyBytes()) / replies;
    }
}

void BM_PanelQueriesOver1MRecords(benchmark::State& state) {
    std::vector<usage::Rec> recs;
    std::mt19937_64 random(9);
    const double end = now();
    const usage::Model models[] = {
        usage::Model("claude-sonnet-4-5-20250929"), usage::Model("claude-opus-4-1-20250805"),
        usage::Model("claude-haiku-4-5-20251001"), usage::Model("claude-opus-4-5-20251101")};
    for (int i = 0; i < 1'000'000; ++i)
        recs.push_back(usage::Rec{end - static_cast<double>(random() % (60 * 86400)),
                                  models[random() % 4], 4, 300, 120, 20000});
    std::sort(recs.begin(), recs.end(), [](auto& a, auto& b) { return a.date < b.date; });
    usage::RecList list;
    list.merge(recs);
    for (auto _ : state) {
        // As the panel asks: each query fetches the user's calendar afresh.
        const double t = now();
        const auto calendar = [] { return platform::Calendar(platform::Locale::current()); };
        const double today = calendar().startOfDay(t);
        const double weekStart = calendar().addingDays(calendar().startOfDay(t), -6);
        benchmark::DoNotOptimize(usage::Aggregates::totals(list, t - 18'000));
        benchmark::DoNotOptimize(usage::Aggregates::totals(list, today));
        benchmark::DoNotOptimize(usage::Aggregates::totals(list, weekStart));
        benchmark::DoNotOptimize(usage::Aggregates::totals(list, std::nullopt));
        benchmark::DoNotOptimize(usage::Aggregates::byModel(list, weekStart));
        benchmark::DoNotOptimize(usage::Aggregates::lastDays(list, 7, calendar(), t));
    }
    state.counters["records"] = static_cast<double>(list.size());
}

}  // namespace

BENCHMARK(BM_FirstScanBesideCat)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);
BENCHMARK(BM_RescanUnchanged1000Files)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanAddingFewTo1MRecordsWithPublication)
    ->Unit(benchmark::kMillisecond)
    ->ArgName("own_usd_month")
    ->Arg(0)
    ->Arg(1);
BENCHMARK(BM_ScanRaisingFewOf1MRecordsWithPublication)
    ->Unit(benchmark::kMillisecond)
    ->ArgNames({"anywhere", "own_usd_month"})
    ->ArgsProduct({{0, 1}, {0, 1}});
BENCHMARK(BM_MemoryPerCountedReply)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PanelQueriesOver1MRecords)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
