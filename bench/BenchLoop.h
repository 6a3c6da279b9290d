#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/MainLoop.h"

namespace brimwell::bench {

// A main loop for benchmarks: posted work waits for `runPosted`, which the benchmark calls as
// the main thread would.
class BenchLoop : public platform::MainLoop {
public:
    void post(std::function<void()> work) override {
        std::lock_guard lock(mutex_);
        posted_.push_back(std::move(work));
        arrived_.notify_one();
    }
    std::unique_ptr<Timer> repeat(double, double, std::function<void()>) override {
        return std::make_unique<Timer>();  // the benchmark requests its scans itself
    }
    std::unique_ptr<Watch> whenReadable(int, std::function<void()>) override {
        return std::make_unique<Watch>();  // nothing the benchmarks measure is watched
    }
    // Waits until something is posted, without running it.
    void waitForPost() {
        std::unique_lock lock(mutex_);
        arrived_.wait(lock, [this] { return !posted_.empty(); });
    }
    void runPosted() {
        waitForPost();
        std::vector<std::function<void()>> work;
        {
            std::lock_guard lock(mutex_);
            work.swap(posted_);
        }
        for (auto& w : work) w();
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<std::function<void()>> posted_;
};

}  // namespace brimwell::bench
