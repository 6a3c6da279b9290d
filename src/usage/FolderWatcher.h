#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace brimwell::usage {

// Watches folders with the kernel's inotify and tells, on a thread of its own, in which of them
// something that matters changed: a session log ("*.jsonl") or the limits file ("limits.json")
// written, created, moved or deleted, or a folder created. A burst of changes makes one call: it
// comes `settle` seconds after the first change, and at least `interval` seconds after the call
// before. When a change may have gone anywhere (a folder went, the kernel lost events), the call
// says so instead of naming folders.
//
// A folder that does not exist is watched through its nearest existing parent, for folders
// appearing there. When the kernel gives no more watches (the user's limit) or no inotify at
// all, the folders left over go unwatched, quietly: callers keep a slower timer as well. When
// waiting for events fails, the thread ends: the watcher says once that anything may have
// changed, is no longer complete, and tells that it failed, so that the caller can make another.
class FolderWatcher {
public:
    // The folders that changed, or, when `anywhere`, none: anything may have changed.
    using Changed = std::function<void(std::vector<std::string> folders, bool anywhere)>;

    FolderWatcher(Changed changed, double settle, double interval);
    ~FolderWatcher();
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;

    // Watches `folders` from now on, and no others. The folders watched for the first time are
    // reported as changed too: they may have changed between the caller's last look and the
    // watch. One thread at a time.
    void watch(const std::vector<std::string>& folders);

    // Whether every folder of the last `watch` is watched (by itself or, when missing, through a
    // parent) and no change has been lost since.
    bool complete() const { return complete_ && !failed_; }
    // Whether the thread ended because waiting for events failed: nothing is watched any more.
    bool failed() const { return failed_; }

private:
    struct Watch {
        int descriptor;
        unsigned mask;
    };
    void run();
    void wake();

    const Changed changed_;
    const double settle_, interval_;
    const int inotify_;
    const int wake_;                                  // an event descriptor that wakes the thread
    std::unordered_map<std::string, Watch> watched_;  // by folder
    std::atomic<bool> complete_ = false;
    std::atomic<bool> stopping_ = false;
    std::atomic<bool> failed_ = false;

    // Shared with the thread.
    std::mutex mutex_;
    std::unordered_map<int, std::string> folders_;  // by watch descriptor
    std::vector<int> gone_;                         // dropped by the kernel: the folder went
    std::set<std::string> fresh_;                   // folders watched for the first time
    bool freshParent_ = false;  // a parent standing in for a missing folder is watched now
    std::thread thread_;        // last: starts once the fields above exist
};

}  // namespace brimwell::usage
