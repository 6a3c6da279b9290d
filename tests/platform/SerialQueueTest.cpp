#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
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
                if (++running > 1) overlapped = true;
                std::this_thread::sleep_for(std::chrono::microseconds(100));
                order.push_back(i);
                --running;
                if (i == 49) done.set_value();
            });
        }
        done.get_future().wait();
    }
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
    EXPECT_FALSE(overlapped);
}

TEST(SerialQueue, GoingAwayFinishesTheRunningItemAndDropsTheRest) {
    std::atomic<int> ran = 0;
    std::promise<void> started;
    {
        SerialQueue queue("test.queue");
        queue.async([&] {
            started.set_value();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ++ran;
        });
        for (int i = 0; i < 10; ++i) queue.async([&] { ++ran; });
        started.get_future().wait();
    }
    EXPECT_EQ(ran, 1);
}
