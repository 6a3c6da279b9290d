#include "support/ManualLoop.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace brimwell::test {
namespace {

class Handle : public platform::MainLoop::Timer {
public:
    explicit Handle(std::shared_ptr<ManualLoop::Entry> entry) : entry_(std::move(entry)) {}
    ~Handle() override { entry_->active = false; }

private:
    std::shared_ptr<ManualLoop::Entry> entry_;
};

}  // namespace

ManualLoop::~ManualLoop() = default;

void ManualLoop::post(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    posted_.push_back(std::move(work));
}

std::unique_ptr<platform::MainLoop::Timer> ManualLoop::repeat(double interval, double tolerance,
                                                              std::function<void()> fire) {
    auto entry =
        std::make_shared<Entry>(Entry{interval, tolerance, now_ + interval, std::move(fire)});
    timers_.push_back(entry);
    return std::make_unique<Handle>(entry);
}

int ManualLoop::runPending() {
    int ran = 0;
    for (;;) {
        std::vector<std::function<void()>> batch;
        {
            std::lock_guard lock(mutex_);
            batch.swap(posted_);
        }
        if (batch.empty()) return ran;
        for (auto& work : batch) {
            work();
            ++ran;
        }
    }
}

void ManualLoop::advance(double seconds) {
    const double end = now_ + seconds;
    runPending();
    for (;;) {
        std::erase_if(timers_, [](const auto& t) { return !t->active; });
        auto due = std::min_element(timers_.begin(), timers_.end(),
                                    [](const auto& a, const auto& b) { return a->next < b->next; });
        if (due == timers_.end() || (*due)->next > end) break;
        auto timer = *due;
        now_ = timer->next;
        timer->next += timer->interval;
        timer->fire();
        runPending();
    }
    now_ = end;
}

bool ManualLoop::waitForPost(double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        {
            std::lock_guard lock(mutex_);
            if (!posted_.empty()) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

size_t ManualLoop::timerCount() const {
    return std::count_if(timers_.begin(), timers_.end(), [](const auto& t) { return t->active; });
}

}  // namespace brimwell::test
