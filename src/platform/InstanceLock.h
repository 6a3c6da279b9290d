#pragma once

#include <optional>
#include <string>

namespace brimwell::platform {

// One running Brimwell per user: an exclusive lock on a file in $XDG_RUNTIME_DIR (or the
// user's cache folder), held for the life of the process and released by the system when the
// process ends, however it ends.
class InstanceLock {
public:
    // The lock, or nothing when another process holds it. When the runtime folder cannot hold
    // the lock file (not writable, not a folder), the user's cache folder does. When neither
    // can, the lock is taken without a file and says why in `problem`: a broken folder must not
    // keep the program from starting.
    static std::optional<InstanceLock> take();

    // A sentence saying why no lock file is held; nothing while one is.
    const std::optional<std::string>& problem() const { return problem_; }

    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&&) = delete;
    InstanceLock(const InstanceLock&) = delete;
    ~InstanceLock();

private:
    InstanceLock(int fd, std::optional<std::string> problem)
        : fd_(fd), problem_(std::move(problem)) {}
    int fd_ = -1;
    std::optional<std::string> problem_;
};

}  // namespace brimwell::platform
