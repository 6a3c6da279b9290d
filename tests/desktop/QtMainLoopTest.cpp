#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <thread>

#include "desktop/QtMainLoop.h"

namespace brimwell::desktop {
namespace {

// Runs the event loop until `done` or `ms` milliseconds pass.
template <class Done>
bool spinUntil(Done done, int ms = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

TEST(QtMainLoopTest, WorkPostedFromAnotherThreadRunsOnTheMainThread) {
    QtMainLoop loop;
    QThread* ranOn = nullptr;
    std::thread worker([&] { loop.post([&] { ranOn = QThread::currentThread(); }); });
    worker.join();
    ASSERT_TRUE(spinUntil([&] { return ranOn != nullptr; }));
    EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());
}

TEST(QtMainLoopTest, TimersRepeatUntilTheirHandleGoes) {
    QtMainLoop loop;
    int fired = 0;
    auto timer = loop.repeat(0.01, 0.0, [&] { ++fired; });
    ASSERT_TRUE(spinUntil([&] { return fired >= 3; }));
    timer.reset();
    const int atStop = fired;
    // Time for several more firings: another timer of the same interval fires three times.
    int control = 0;
    auto other = loop.repeat(0.01, 0.0, [&] { ++control; });
    ASSERT_TRUE(spinUntil([&] { return control >= 3; }));
    EXPECT_EQ(fired, atStop);
}

}  // namespace
}  // namespace brimwell::desktop
