#pragma once

#include <sys/resource.h>

namespace brimwell::test {

// While it lives, every poll() of the process fails (EINVAL: it asks for more descriptors than
// the process may have open), and so does opening a file. Only for moments when no other thread
// of the test opens files.
class PollFails {
public:
    PollFails() {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit one = saved_;
        one.rlim_cur = 1;
        ::setrlimit(RLIMIT_NOFILE, &one);
    }
    ~PollFails() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
    PollFails(const PollFails&) = delete;
    PollFails& operator=(const PollFails&) = delete;

private:
    rlimit saved_{};
};

}  // namespace brimwell::test
