#pragma once

#include <functional>
#include <memory>

namespace brimwell::platform {

// The main thread as core code sees it: work handed over from other threads, repeating timers
// and file descriptors to read. The application implements it on Qt's event loop; tests drive a
// manual one.
class MainLoop {
public:
    // A running repeating timer; destroying the handle stops it.
    class Timer {
    public:
        virtual ~Timer() = default;
    };
    // A file descriptor being watched; destroying the handle stops watching it.
    class Watch {
    public:
        virtual ~Watch() = default;
    };

    virtual ~MainLoop() = default;

    // Runs `work` on the main thread later. Callable from any thread.
    virtual void post(std::function<void()> work) = 0;

    // Calls `fire` on the main thread every `interval` seconds; the loop may shift a firing by up
    // to `tolerance` seconds to coalesce wake-ups.
    virtual std::unique_ptr<Timer> repeat(double interval, double tolerance,
                                          std::function<void()> fire) = 0;

    // Calls `ready` on the main thread whenever `fd` has something to read; `ready` reads it.
    virtual std::unique_ptr<Watch> whenReadable(int fd, std::function<void()> ready) = 0;
};

}  // namespace brimwell::platform
