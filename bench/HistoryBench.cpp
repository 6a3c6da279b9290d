// The history ledger's goals, measured: a start with a history of a million replies, a start over
// the realistic tree unchanged since the last run (beside today's full first scan) and after
// 10 MB of new lines, the first scan with an empty history, and the history's bytes per reply.
// A "start" is what the store's first scan does before it publishes: open and read the history,
// take it up, scan the logs. The start with a million replies runs in a process of its own, as
// a real start does: none of the memory an earlier start freed is there to be used again, and
// on this machine the first touch of fresh memory costs about 3 ms a megabyte. Every file lives
// under a fresh folder in $TMPDIR (or /tmp).
// BRIMWELL_BENCH_BYTES sets the size of the realistic tree (default 1 GiB).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bench/LogTreeGenerator.h"
#include "bench/ReplyLines.h"
#include "bench/TempDir.h"
#include "usage/Ledger.h"
#include "usage/LogAccess.h"
#include "usage/Scanner.h"
#include "usage/Store.h"

namespace {

namespace fs = std::filesystem;
using namespace brimwell;

double seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The store's first scan with a history, then its write. How long it took to the publication,
// and how many replies it published.
struct Started {
    double seconds = 0;
    size_t published = 0;
};
Started start(const fs::path& root, const fs::path& history,
              usage::Scanner::Outcome* outcome = nullptr) {
    usage::Scanner scanner({root});
    usage::Ledger ledger(history);
    Started started;
    started.seconds = seconds([&] {
        usage::Ledger::Contents contents;
        ledger.open(contents);
        scanner.restore(std::move(contents.replies), contents.files);
        scanner.keepChanges(true);
        const auto o = scanner.scan();
        if (outcome) *outcome = o;
        // The store's look at what keeps logs from being read, after a scan of the whole tree.
        usage::LogAccess::problem(std::nullopt, {root}, scanner.unreadable());
        const usage::RecList published = scanner.all();  // the copy a publication hands over
        started.published = published.size();
    });
    ledger.write(scanner.takeChanges());  // after the publication
    return started;
}

// Runs `start` in a new process of this program (see main); its time and the replies it
// published.
std::pair<double, size_t> startInANewProcess(const fs::path& root, const fs::path& history) {
    int out[2];
    if (pipe(out) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::string self = fs::read_symlink("/proc/self/exe"), flag = "--start", r = root, h = history;
    char* argv[] = {self.data(), flag.data(), r.data(), h.data(), nullptr};
    pid_t pid;
    if (posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ) != 0) std::abort();
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    char text[64] = {};
    for (size_t got = 0; got < sizeof text - 1;) {
        const ssize_t n = read(out[0], text + got, sizeof text - 1 - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    close(out[0]);
    waitpid(pid, nullptr, 0);
    double elapsed = 0;
    size_t published = 0;
    std::sscanf(text, "%lf %zu", &elapsed, &published);
    return {elapsed, published};
}

void BM_StartWithAHistoryOf1MReplies(benchmark::State& state) {
    bench::TempDir dir;
    const fs::path history = dir.path() / "history.sqlite";
    const fs::path root = dir.path() / "projects";
    fs::create_directories(root);
    {
        // A million replies of a few models and projects over a year, as scans would write them.
        usage::Scanner::Changes changes;
        std::mt19937_64 random(7);
        const usage::Model models[] = {usage::Model("claude-opus-4-5-20251101"),
                                       usage::Model("claude-sonnet-4-5-20250929"),
                                       usage::Model("claude-haiku-4-5-20251001")};
        std::vector<usage::Project> projects;
        for (int i = 0; i < 40; ++i)
            projects.emplace_back("-home-ann-src-project-" + std::to_string(i));
        const double now = usage::Store::systemClock();
        for (uint64_t n = 0; n < 1'000'000; ++n) {
            const std::string key =
                "msg_01" + std::to_string(random()) + "|req_011" + std::to_string(n);
            changes.replies.push_back(
                {usage::KeySet::hash(key),
                 usage::Rec(now - static_cast<double>(random() % 31'536'000'000) / 1000,
                            models[n % 3], static_cast<int64_t>(random() % 50),
                            static_cast<int64_t>(random() % 4000),
                            static_cast<int64_t>(random() % 30000),
                            static_cast<int64_t>(random() % 200000), projects[n % 40])});
        }
        usage::Ledger ledger(history);
        usage::Ledger::Contents none;
        ledger.open(none);
        ledger.write(changes);
    }
    size_t published = 0;
    std::vector<double> inProcess;
    for (auto _ : state) {
        const auto [elapsed, replies] = startInANewProcess(root, history);
        state.SetIterationTime(elapsed);
        published = replies;
        // The same start again in this process, which has the memory of the ones before.
        inProcess.push_back(start(root, history).seconds);
    }
    if (published != 1'000'000) state.SkipWithError("the start did not publish every reply");
    state.counters["replies"] = static_cast<double>(published);
    state.counters["in_process_start_ms"] = median(inProcess) * 1000;
    state.counters["history_bytes_per_reply"] =
        static_cast<double>(fs::file_size(history)) / static_cast<double>(published);
}

// Appends whole streamed replies to the tree's largest files until `bytes` are added.
void append(const fs::path& root, uint64_t bytes, uint64_t& next) {
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file() && e.path().extension() == ".jsonl") files.push_back(e.path());
    uint64_t added = 0;
    for (size_t i = 0; added < bytes; ++i) {
        std::ofstream out(files[i % files.size()], std::ios::app);
        const std::string reply = bench::streamedReply(next++, usage::Store::systemClock() - 60);
        out << reply;
        added += reply.size();
    }
}

void BM_StartOverTheRealisticTree(benchmark::State& state) {
    bench::TempDir dir;
    const fs::path root = dir.path() / "projects";
    bench::LogTreeGenerator::Options options;
    const char* size = std::getenv("BRIMWELL_BENCH_BYTES");
    options.bytes = size ? std::strtoull(size, nullptr, 10) : (1ull << 30);
    options.now = usage::Store::systemClock();
    options.hugeLines = 4;
    const auto written = bench::LogTreeGenerator::generate(root, options);
    sync();
    std::vector<double> today, firstScan, firstWrite, logAccess, unchanged, grown;
    uint64_t next = 1'000'000'000;
    size_t published = 0;
    for (auto _ : state) {
        // Today's start: every byte of every log, no history.
        const auto todayScan = [&] {
            usage::Scanner scanner({root});
            return seconds([&] {
                scanner.scan();
                published = scanner.all().size();
            });
        };
        // The first start with an empty history: the scan (with what it keeps for the history)
        // up to the publication, then the write.
        const fs::path history = dir.path() / "history.sqlite";
        const auto emptyHistory = [&] {
            fs::remove(history);
            usage::Scanner scanner({root});
            usage::Ledger ledger(history);
            usage::Ledger::Contents none;
            const double scan = seconds([&] {
                ledger.open(none);
                scanner.keepChanges(true);
                scanner.scan();
                const usage::RecList copy = scanner.all();
            });
            firstWrite.push_back(seconds([&] { ledger.write(scanner.takeChanges()); }));
            return scan;
        };
        // Taken in turns, so that neither gains from coming second (a warmer cache, a quieter
        // machine).
        if (firstScan.size() % 2 == 0) {
            today.push_back(todayScan());
            firstScan.push_back(emptyHistory());
        } else {
            firstScan.push_back(emptyHistory());
            today.push_back(todayScan());
        }
        state.counters["history_bytes_per_reply"] =
            static_cast<double>(fs::file_size(history)) / static_cast<double>(published);
        logAccess.push_back(seconds([&] { usage::LogAccess::problem(std::nullopt, {root}, {}); }));
        unchanged.push_back(start(root, history).seconds);
        append(root, 10u << 20, next);
        usage::Scanner::Outcome outcome;
        grown.push_back(start(root, history, &outcome).seconds);
        state.SetIterationTime(unchanged.back());
        state.counters["grown_MB_read"] = static_cast<double>(outcome.bytesRead) / 1e6;
    }
    state.counters["GB"] = static_cast<double>(written.bytes) / 1e9;
    state.counters["files"] = static_cast<double>(written.files);
    state.counters["replies"] = static_cast<double>(published);
    state.counters["today_first_scan_ms"] = median(today) * 1000;
    state.counters["empty_history_scan_ms"] = median(firstScan) * 1000;
    state.counters["empty_history_ratio"] = median(firstScan) / median(today);
    state.counters["empty_history_write_ms"] = median(firstWrite) * 1000;
    state.counters["log_access_ms"] = median(logAccess) * 1000;
    state.counters["unchanged_start_ms"] = median(unchanged) * 1000;
    state.counters["after_10MB_start_ms"] = median(grown) * 1000;
}

}  // namespace

BENCHMARK(BM_StartWithAHistoryOf1MReplies)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);
BENCHMARK(BM_StartOverTheRealisticTree)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(4);

// `history_bench --start ROOT HISTORY` is one start in a process of its own: it prints its time to
// the publication in seconds and the replies it published.
int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--start") {
        const Started started = start(argv[2], argv[3]);
        std::printf("%.6f %zu\n", started.seconds, started.published);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
