/*
 * Tells a caller, through a callback on its own thread, which watched folders had a log or limits
 * file change, merging a burst of changes into one call. The constructor opens an inotify
 * descriptor and an eventfd, and starts the thread only if both opened. `watch` runs on the
 * caller's thread. It adds and removes kernel watches, climbing to a parent when a folder is
 * missing. Under `mutex_` it then publishes the descriptor-to-folder map and the newly watched
 * folders, and wakes the thread. `run` polls both descriptors, gathers the changed folders and
 * calls `changed_` once the settle and interval times allow. The thread hands dropped watch
 * descriptors back to `watch` through `gone_`.
 */
#include "usage/FolderWatcher.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

namespace brimwell::usage {
namespace {

using Clock = std::chrono::steady_clock;

// A watched folder: files written (appends to a log), and entries coming and going.
constexpr unsigned kFolder =
    IN_MODIFY | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR;
// The parent standing in for a missing folder: entries arriving.
constexpr unsigned kParent = IN_CREATE | IN_MOVED_TO | IN_ONLYDIR;

// Converts fractional seconds to the clock's ticks, so 0.5 becomes 500 milliseconds.
Clock::duration seconds(double value) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(value));
}

bool matters(const inotify_event& event) {
    if (event.mask & (IN_Q_OVERFLOW | IN_IGNORED | IN_ISDIR)) return true;
    // The kernel pads `name` with zero bytes up to `len`, so its length is taken with strnlen. An
    // event on the watched folder itself has `len` 0 and an empty name, which only the mask test
    // above lets through.
    const std::string_view name(event.name, event.len == 0 ? 0 : strnlen(event.name, event.len));
    return name.ends_with(".jsonl") || name == "limits.json";
}

// Whether the change may have gone anywhere: events were lost, or a folder went.
bool anywhere(const inotify_event& event) {
    // IN_IGNORED means the kernel dropped the watch, so the folder itself is gone.
    return (event.mask & (IN_Q_OVERFLOW | IN_IGNORED)) ||
           ((event.mask & IN_ISDIR) && (event.mask & (IN_DELETE | IN_MOVED_FROM)));
}

}  // namespace

FolderWatcher::FolderWatcher(Changed changed, double settle, double interval)
    : changed_(std::move(changed)),
      settle_(settle),
      interval_(interval),
      inotify_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
      wake_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    // Without the thread, `watch` returns at once and `complete()` stays false.
    if (inotify_ >= 0 && wake_ >= 0) thread_ = std::thread([this] { run(); });
}

FolderWatcher::~FolderWatcher() {
    if (thread_.joinable()) {
        // Set before the wake, so the thread sees it right after reading the eventfd.
        stopping_ = true;
        wake();
        thread_.join();
    }
    if (inotify_ >= 0) close(inotify_);
    if (wake_ >= 0) close(wake_);
}

void FolderWatcher::wake() {
    const uint64_t one = 1;
    // Each write adds one to the eventfd's counter, so several wakes before a read make a single
    // wake-up.
    [[maybe_unused]] const auto written = write(wake_, &one, sizeof one);
}

void FolderWatcher::watch(const std::vector<std::string>& folders) {
    if (!thread_.joinable()) return;  // no inotify: nothing is watched
    std::vector<int> gone;
    {
        std::lock_guard lock(mutex_);
        // Watches the kernel dropped are forgotten first, so `keep` below adds them again, or
        // climbs to a parent, instead of reusing a dead descriptor.
        gone.swap(gone_);
    }
    for (const int descriptor : gone)
        std::erase_if(watched_, [&](const auto& w) { return w.second.descriptor == descriptor; });

    std::unordered_map<std::string, Watch> kept;
    std::vector<std::string> fresh;
    bool freshParent = false, full = false, complete = true;
    // Watches `path` for at least `mask`; 0, or the error that kept it from being watched.
    const auto keep = [&](const std::string& path, unsigned mask) -> int {
        unsigned has = 0;
        // A path wanted both as a folder and as the parent of a missing one gets the union of both
        // masks. kParent lies within kFolder, so the union is always one of the two.
        if (const auto k = kept.find(path); k != kept.end()) has = k->second.mask;
        if ((has & mask) == mask) return 0;
        if (const auto w = watched_.find(path);
            w != watched_.end() && (w->second.mask & mask) == mask) {
            kept.insert(*w);
            return 0;
        }
        // After one ENOSPC, no further watch is tried in this call.
        if (full) return ENOSPC;
        const int descriptor = inotify_add_watch(inotify_, path.c_str(), has | mask);
        if (descriptor < 0) {
            full = errno == ENOSPC;
            return errno;
        }
        kept[path] = {descriptor, has | mask};
        // Only a folder newly watched as itself is reported by name. A new parent watch makes the
        // next call say anywhere, because the missing folder may have appeared before the watch.
        if (mask == kFolder)
            fresh.push_back(path);
        else
            freshParent = true;
        return 0;
    };
    for (const std::string& folder : folders) {
        std::filesystem::path path = folder;
        // Example: with /a/b/c missing and /a/b present, /a/b/c fails with ENOENT, and /a/b is
        // then watched with kParent.
        for (unsigned mask = kFolder;; mask = kParent) {
            const int error = keep(path.string(), mask);
            if (error == 0) break;
            std::filesystem::path parent = path.parent_path();
            // Any other error, or climbing past the root, leaves this folder unwatched and the set
            // incomplete.
            if ((error != ENOENT && error != ENOTDIR) || parent.empty() || parent == path) {
                complete = false;
                break;
            }
            path = std::move(parent);
        }
    }
    for (const auto& [path, w] : watched_)
        if (!kept.contains(path)) inotify_rm_watch(inotify_, w.descriptor);
    watched_ = std::move(kept);
    complete_ = complete;
    {
        std::lock_guard lock(mutex_);
        folders_.clear();
        for (const auto& [path, w] : watched_)
            if (w.mask == kFolder) folders_.emplace(w.descriptor, path);
        fresh_.insert(fresh.begin(), fresh.end());
        freshParent_ = freshParent_ || freshParent;
    }
    if (!fresh.empty() || freshParent) wake();
}

void FolderWatcher::run() {
    pthread_setname_np(pthread_self(), "brimwell.watch");
    // Aligned so that each event header can be read in place.
    alignas(inotify_event) char buffer[16 << 10];
    std::optional<Clock::time_point> due;  // of the next call, once something changed
    Clock::time_point last;                // of the last call
    std::set<std::string> changed;
    bool everywhere = false;
    for (;;) {
        int timeout = -1;
        if (due) {
            const auto left = std::chrono::duration<double, std::milli>(*due - Clock::now());
            // Rounded up so that poll never returns just before `due` and spins. For example, 0.3
            // ms left waits 1 ms.
            timeout = static_cast<int>(std::ceil(std::max(0.0, left.count())));
        }
        pollfd fds[2] = {{inotify_, POLLIN, 0}, {wake_, POLLIN, 0}};
        // EINTR only repeats the loop.
        if (poll(fds, 2, timeout) < 0 && errno != EINTR) {
            // No event can come any more, and some may have been lost.
            failed_ = true;
            changed_({}, true);
            return;
        }
        bool something = false;
        if (fds[1].revents & POLLIN) {
            uint64_t count;
            [[maybe_unused]] const auto got = read(wake_, &count, sizeof count);
            if (stopping_) return;
            std::lock_guard lock(mutex_);
            something = !fresh_.empty() || freshParent_;
            changed.merge(fresh_);
            fresh_.clear();
            everywhere = everywhere || std::exchange(freshParent_, false);
        }
        if (fds[0].revents & POLLIN) {
            ssize_t got;
            // The descriptor is non-blocking, so reading goes on until the queue is empty.
            while ((got = read(inotify_, buffer, sizeof buffer)) > 0) {
                std::lock_guard lock(mutex_);
                // The kernel pads every event to the alignment of the next.
                for (const char* p = buffer; p < buffer + got;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(p);
                    // `len` already includes the padding, so this lands on the next header.
                    p += sizeof(inotify_event) + event->len;
                    if (event->mask & IN_IGNORED) {
                        folders_.erase(event->wd);
                        gone_.push_back(event->wd);
                    }
                    // Events were lost, so the set stays incomplete until the next `watch`.
                    if (event->mask & IN_Q_OVERFLOW) complete_ = false;
                    if (!matters(*event)) continue;
                    something = true;
                    const auto folder = folders_.find(event->wd);
                    if (anywhere(*event) || folder == folders_.end())
                        everywhere = true;  // a folder went, or came where one was missing
                    else
                        changed.insert(folder->second);
                }
            }
        }
        const auto now = Clock::now();
        // `due` is fixed at the first change of a burst, and later changes do not move it. For
        // example, with settle 1 s, interval 5 s and the last call 2 s ago, the call comes 3 s
        // from now.
        if (something && !due) due = std::max(now + seconds(settle_), last + seconds(interval_));
        if (due && now >= *due) {
            due.reset();
            last = now;
            std::vector<std::string> folders;
            // When anywhere is set, the list stays empty, as `Changed` expects.
            if (!everywhere) folders.assign(changed.begin(), changed.end());
            changed.clear();
            changed_(std::move(folders), std::exchange(everywhere, false));
        }
    }
}

}  // namespace brimwell::usage
