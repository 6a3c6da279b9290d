#pragma once

#include <optional>

namespace brimwell::platform {

// One running Brimwell per user: an exclusive lock on a file in $XDG_RUNTIME_DIR (or the
// user's cache folder), held for the life of the process and released by the system when the
// process ends, however it ends.
class InstanceLock {
public:
    // The lock, or nothing when another process holds it. When the lock file cannot be made
    // at all, the lock is taken without a file: a broken runtime folder must not keep the
    // program from starting.
    static std::optional<InstanceLock> take();

    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&&) = delete;
    InstanceLock(const InstanceLock&) = delete;
    ~InstanceLock();

private:
    explicit InstanceLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace brimwell::platform
