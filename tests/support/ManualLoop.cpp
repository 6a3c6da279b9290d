/*
 * Keeps posted work, timers and read watches in lists that the test drains by hand. Each timer and
 * watch is shared between the loop and the handle returned for it. Dropping the handle only clears
 * the item's flag, and the loop prunes cleared items on its next pass. Only the posted list is
 * guarded by the mutex, since other threads may post.
 */
#include "support/ManualLoop.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace brimwell::test {
namespace {

// Stops a timer or a watch when dropped.
template <class Base, class Item>
class Handle : public Base {
public:
    explicit Handle(std::shared_ptr<Item> item) : item_(std::move(item)) {}
    // Clearing the flag rather than erasing lets a callback drop its own or another handle while
    // the loop walks its list.
    ~Handle() override { item_->active = false; }

private:
    std::shared_ptr<Item> item_;
};

}  // namespace

ManualLoop::~ManualLoop() = default;

void ManualLoop::post(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    posted_.push_back(std::move(work));
}

std::unique_ptr<platform::MainLoop::Timer> ManualLoop::repeat(double interval, double tolerance,
                                                              std::function<void()> fire) {
    // The first firing is one interval after the loop's current time: at time 5 with interval 2,
    // it is due at 7.
    auto entry =
        std::make_shared<Entry>(Entry{interval, tolerance, now_ + interval, std::move(fire)});
    timers_.push_back(entry);
    return std::make_unique<Handle<Timer, Entry>>(entry);
}

std::unique_ptr<platform::MainLoop::Watch> ManualLoop::whenReadable(int fd,
                                                                    std::function<void()> ready) {
    auto reader = std::make_shared<Reader>(Reader{fd, std::move(ready)});
    readers_.push_back(reader);
    return std::make_unique<Handle<Watch, Reader>>(reader);
}

int ManualLoop::runPending() {
    int ran = 0;
    for (;;) {
        std::vector<std::function<void()>> batch;
        {
            std::lock_guard lock(mutex_);
            // Swapping under the lock lets the work run without the lock held, so it can post
            // more, which the next pass picks up.
            batch.swap(posted_);
        }
        // Watchers run only once posted work is drained; the method returns when a pass finds
        // neither.
        if (batch.empty()) {
            const int read = runReadable();
            if (read == 0) return ran;
            ran += read;
        }
        for (auto& work : batch) {
            work();
            ++ran;
        }
    }
}

int ManualLoop::runReadable() {
    std::erase_if(readers_, [](const auto& r) { return !r->active; });
    int ran = 0;
    // Iterates a copy because a callback may add watches, and checks the flag again because a
    // callback may drop one.
    for (const auto& reader : std::vector(readers_)) {
        pollfd ready{reader->fd, POLLIN, 0};
        if (!reader->active || ::poll(&ready, 1, 0) != 1) continue;
        reader->ready();
        ++ran;
    }
    return ran;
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
        // Time jumps to each firing in turn: a timer with interval 1 from time 0 fires at 1 and 2
        // during advance(2.5), and the clock ends at 2.5 with the next firing at 3.
        now_ = timer->next;
        timer->next += timer->interval;
        timer->fire();
        runPending();
    }
    now_ = end;
}

bool ManualLoop::waitForPost(double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // Polls every millisecond on the real clock, not the loop's own.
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
