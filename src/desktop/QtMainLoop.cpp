#include "desktop/QtMainLoop.h"

#include <QSocketNotifier>
#include <QTimer>
#include <cmath>

namespace brimwell::desktop {

namespace {

class QtTimer : public platform::MainLoop::Timer {
public:
    QtTimer(double interval, double tolerance, std::function<void()> fire) {
        // Qt's coarse timers may fire up to 5 % early or late, very coarse ones on whole
        // seconds. Slow timers take the loosest kind their tolerance allows, so that the system
        // can coalesce wake-ups; sub-second (animation) timers stay precise.
        const auto ms = static_cast<int>(std::lround(interval * 1000));
        if (interval >= 1.0 && tolerance >= 1.0)
            timer_.setTimerType(Qt::VeryCoarseTimer);
        else if (interval >= 1.0 && tolerance >= interval * 0.05)
            timer_.setTimerType(Qt::CoarseTimer);
        else
            timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(std::max(ms, 1));
        QObject::connect(&timer_, &QTimer::timeout, std::move(fire));
        timer_.start();
    }

private:
    QTimer timer_;
};

class QtWatch : public platform::MainLoop::Watch {
public:
    QtWatch(int fd, std::function<void()> ready) : notifier_(fd, QSocketNotifier::Read) {
        QObject::connect(&notifier_, &QSocketNotifier::activated, std::move(ready));
    }

private:
    QSocketNotifier notifier_;
};

}  // namespace

QtMainLoop::QtMainLoop() = default;

void QtMainLoop::post(std::function<void()> work) {
    QMetaObject::invokeMethod(&context_, std::move(work), Qt::QueuedConnection);
}

std::unique_ptr<platform::MainLoop::Timer> QtMainLoop::repeat(double interval, double tolerance,
                                                              std::function<void()> fire) {
    return std::make_unique<QtTimer>(interval, tolerance, std::move(fire));
}

std::unique_ptr<platform::MainLoop::Watch> QtMainLoop::whenReadable(int fd,
                                                                    std::function<void()> ready) {
    return std::make_unique<QtWatch>(fd, std::move(ready));
}

}  // namespace brimwell::desktop
