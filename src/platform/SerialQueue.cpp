/*
 * Runs queued work on one thread of its own: async appends under the mutex and wakes the thread,
 * and run takes one item at a time, calling it with the lock released so that work may queue more.
 * The destructor sets stopping_, drops pending work, wakes the thread and joins it.
 */
#include "platform/SerialQueue.h"

#include <pthread.h>

namespace brimwell::platform {

SerialQueue::SerialQueue(std::string label) : label_(std::move(label)), thread_([this] { run(); }) {
}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        work_.clear();
    }
    wake_.notify_one();
    thread_.join();
}

void SerialQueue::async(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        work_.push_back(std::move(work));
    }
    wake_.notify_one();
}

void SerialQueue::run() {
    // Linux keeps thread names to 15 bytes plus the terminator, so the label is cut to fit.
    pthread_setname_np(pthread_self(), label_.substr(0, 15).c_str());
    for (;;) {
        std::function<void()> next;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !work_.empty(); });
            if (stopping_) return;
            next = std::move(work_.front());
            work_.pop_front();
        }
        // Called outside the lock, so async from inside the work does not deadlock.
        next();
    }
}

}  // namespace brimwell::platform
