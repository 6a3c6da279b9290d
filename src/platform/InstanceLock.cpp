/*
 * Tries each candidate folder in turn: it makes the folder, opens a lock file there and asks flock
 * for an exclusive lock without waiting. The first lock taken wins. A lock held by another process
 * ends the search with nothing. Any other failure is noted and the next folder is tried. When
 * every folder fails, the result has no descriptor and a translated sentence naming each file and
 * its reason. The object owns the descriptor and closes it when destroyed; a move leaves -1
 * behind, so it is closed once.
 */
#include "platform/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/Paths.h"
#include "platform/Translate.h"

namespace brimwell::platform {

std::optional<InstanceLock> InstanceLock::take() {
    std::vector<std::filesystem::path> folders{Paths::runtimeDir()};
    // The cache folder is added only when it differs from the runtime folder, so no file is tried
    // twice.
    if (auto cache = Paths::cacheHome() / "brimwell"; cache != folders.front())
        folders.push_back(cache);
    std::string failures;
    for (const auto& folder : folders) {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        const auto file = folder / "brimwell.lock";
        // O_NOFOLLOW refuses a symbolic link in place of the file. 0600 keeps a new file to the
        // user. O_CLOEXEC keeps child processes from inheriting the descriptor and with it the
        // lock.
        const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) return InstanceLock(fd, std::nullopt);
        const int why = errno;
        if (fd >= 0) ::close(fd);
        // EWOULDBLOCK from a non-blocking flock means another process holds the lock.
        if (why == EWOULDBLOCK) return std::nullopt;
        // A folder that could not be made says more than the file missing from it.
        const std::string reason = fd < 0 && error ? error.message() : std::strerror(why);
        failures += (failures.empty() ? "" : "; ") + file.string() + ": " + reason;
    }
    // TRANSLATORS: %s names each lock file tried, with the reason it failed.
    return InstanceLock(
        -1, fill(translate("Brimwell can't take its lock against a second copy (%s); it runs "
                           "without it"),
                 {failures}));
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), problem_(std::move(other.problem_)) {
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace brimwell::platform
