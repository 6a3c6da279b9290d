/*
 * Checks that SerialQueue runs submitted closures one at a time in submission order. It also
 * checks that destroying the queue waits for the item that is running but discards the items not
 * yet started.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/SerialQueue.h"

using brimwell::platform::SerialQueue;

TEST(SerialQueue, RunsWorkOneAtATimeInOrder) {
    std::vector<int> order;
    std::atomic<int> running = 0;
    std::atomic<bool> overlapped = false;
    std::promise<void> done;
    {
        SerialQueue queue("test.queue");
        for (int i = 0; i < 50; ++i) {
            queue.async([&, i] {
                // running counts the closures active at once, so a value above one marks an
                // overlap; order is a plain vector pushed without a lock, which relies on that
                // serial running.
                if (++running > 1) overlapped = true;
                std::this_thread::sleep_for(std::chrono::microseconds(100));
                order.push_back(i);
                --running;
                if (i == 49) done.set_value();
            });
        }
        // Waiting for the last item before the block ends keeps the queue's destruction from
        // dropping any of the fifty.
        done.get_future().wait();
    }
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
    EXPECT_FALSE(overlapped);
}

TEST(SerialQueue, GoingAwayFinishesTheRunningItemAndDropsTheRest) {
    std::atomic<int> ran = 0;
    std::promise<void> started, release;
    // Each waiting item holds a copy of `token`: once all copies are gone, the queue going away
    // has dropped them, and only then is the running item let go.
    auto token = std::make_shared<int>();
    const std::weak_ptr<int> waiting = token;
    std::optional<SerialQueue> queue(std::in_place, "test.queue");
    queue->async([&, gate = release.get_future().share()] {
        started.set_value();
        gate.wait();
        ++ran;
    });
    for (int i = 0; i < 10; ++i) queue->async([&ran, token] { ++ran; });
    token.reset();
    started.get_future().wait();
    // The reset runs on its own thread because destruction blocks until the gated item ends, and
    // the gate opens only after the waiting items are seen dropped.
    std::thread goingAway([&] { queue.reset(); });
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!waiting.expired() && std::chrono::steady_clock::now() < bound)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(waiting.expired()) << "the waiting work is dropped while an item runs";
    release.set_value();
    goingAway.join();
    // Only the gated first item ran; the ten waiting ones were dropped.
    EXPECT_EQ(ran, 1);
}
