#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace brimwell::usage {

// Watches folders with the kernel's inotify and calls back, on a thread of its own, when
// something that matters changed in them: a session log ("*.jsonl") or the limits file
// ("limits.json") written, created, moved or deleted, or a folder created, moved or deleted.
// A burst of changes makes one call: the call comes `settle` seconds after the first change,
// and at least `interval` seconds after the call before.
//
// A folder that does not exist is watched through its nearest existing parent, for folders
// appearing there. When the kernel gives no more watches (the user's limit) or no inotify at
// all, the folders left over go unwatched, quietly: callers keep a slower timer as well.
class FolderWatcher {
public:
    FolderWatcher(std::function<void()> changed, double settle, double interval);
    ~FolderWatcher();
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;

    // Watches `folders` from now on, and no others. A folder watched for the first time leads to
    // a call as well: it may have changed between the caller's last look and the watch. One
    // thread at a time.
    void watch(const std::vector<std::string>& folders);

private:
    struct Watch {
        int descriptor;
        unsigned mask;
    };
    void run();
    void wake();

    const std::function<void()> changed_;
    const double settle_, interval_;
    const int inotify_;
    const int wake_;  // an event descriptor that wakes the thread
    std::unordered_map<std::string, Watch> watched_;
    std::atomic<bool> poked_ = false;     // a folder was watched for the first time
    std::atomic<bool> stopping_ = false;  // the thread is to end
    std::mutex mutex_;
    std::vector<int> gone_;  // watches the kernel dropped (their folder went), for `watch`
    std::thread thread_;     // last: starts once the fields above exist
};

}  // namespace brimwell::usage
