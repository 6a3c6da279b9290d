#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/MainLoop.h"

namespace brimwell::test {

// A main loop that a test drives by hand: posted work waits until `runPending`, which also calls
// the watchers of descriptors that have something to read, and timers fire as `advance` moves
// the loop's clock. Posting is thread-safe; everything else runs on the test's thread.
class ManualLoop : public platform::MainLoop {
public:
    ~ManualLoop() override;
    void post(std::function<void()> work) override;
    std::unique_ptr<Timer> repeat(double interval, double tolerance,
                                  std::function<void()> fire) override;
    std::unique_ptr<Watch> whenReadable(int fd, std::function<void()> ready) override;

    // Runs posted work, including work posted while it runs, and the watchers of descriptors
    // ready to read, until none is left. Returns how many items ran.
    int runPending();
    // Moves the clock forward, firing each due timer (in time order) and running posted work.
    void advance(double seconds);
    // Blocks until something is posted or `seconds` pass; for work posted by other threads.
    bool waitForPost(double seconds);

    double now() const { return now_; }
    size_t timerCount() const;

    struct Entry {
        double interval;
        double tolerance;
        double next;
        std::function<void()> fire;
        bool active = true;
    };
    struct Reader {
        int fd;
        std::function<void()> ready;
        bool active = true;
    };

private:
    mutable std::mutex mutex_;
    std::vector<std::function<void()>> posted_;
    int runReadable();

    std::vector<std::shared_ptr<Entry>> timers_;
    std::vector<std::shared_ptr<Reader>> readers_;
    double now_ = 0;
};

}  // namespace brimwell::test
