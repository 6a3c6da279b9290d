#pragma once

#include <QObject>

#include "platform/MainLoop.h"

namespace brimwell::desktop {

// The main loop on Qt's event loop: posted work runs as a queued call on the main thread,
// timers are QTimers of a precision that matches their tolerance, and watched descriptors have
// socket notifiers.
class QtMainLoop : public platform::MainLoop {
public:
    QtMainLoop();
    void post(std::function<void()> work) override;
    std::unique_ptr<platform::MainLoop::Timer> repeat(double interval, double tolerance,
                                                      std::function<void()> fire) override;
    std::unique_ptr<platform::MainLoop::Watch> whenReadable(int fd,
                                                            std::function<void()> ready) override;

private:
    QObject context_;  // lives on the main thread; queued calls run in its thread
};

}  // namespace brimwell::desktop
