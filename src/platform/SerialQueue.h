#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace brimwell::platform {

// One worker thread that runs submitted work one item at a time, in submission order. Work
// never overlaps, so state touched only by the queue's work needs no lock.
class SerialQueue {
public:
    // `label` names the thread (as shown by ps and debuggers; at most 15 bytes are kept).
    explicit SerialQueue(std::string label);
    // Drops work that has not started, waits for the running item and ends the thread.
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    // Queues `work` and returns at once. Callable from any thread.
    void async(std::function<void()> work);

private:
    void run();

    std::string label_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> work_;
    bool stopping_ = false;
    std::thread thread_;  // last: starts once the fields above exist
};

}  // namespace brimwell::platform
