#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "platform/Translate.h"

namespace brimwell::platform::AtomicFile {
namespace {

[[noreturn]] void fail(const std::filesystem::path& path, int error) {
    const std::string reason = std::strerror(error);
    // TRANSLATORS: a file, then the reason it couldn't be written.
    throw Error(fill(translate("Couldn't write %s: %s"), {path.string(), reason}), reason);
}

// Closes the descriptor and removes the temporary file unless the write went through.
struct TempFile {
    std::string path;
    int fd = -1;
    bool done = false;
    ~TempFile() {
        if (fd >= 0) ::close(fd);
        if (!done) ::unlink(path.c_str());
    }
};

// The temporary files of a write of `path` are named this, followed by six letters or digits.
std::string leftoverPrefix(const std::filesystem::path& path) {
    return "." + path.filename().string() + ".";
}

std::filesystem::path resolveLink(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(path, ec)) return path;
    auto target = std::filesystem::weakly_canonical(path, ec);
    return ec ? path : target;
}

constexpr const char* tooLarge = "too large";

// Reads the whole file into `bytes`; what went wrong, or "" when it worked. Only regular files
// are read: the file is opened without blocking, so a FIFO (which would wait for a writer
// forever), a device or a folder in its place fails at once. A file of more than `most` bytes
// gives `tooLarge`, found out before it is read, or once it has grown past that while read.
std::string readAll(const std::filesystem::path& path, std::string& bytes, size_t most) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        int error = errno;
        bool folder = S_ISDIR(st.st_mode);
        ::close(fd);
        if (folder) return std::strerror(EISDIR);
        return st.st_mode != 0 ? "not a regular file" : std::strerror(error);
    }
    if (static_cast<uintmax_t>(st.st_size) > most) {
        ::close(fd);
        return tooLarge;
    }
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int error = errno;
            ::close(fd);
            return std::strerror(error);
        }
        if (n == 0) break;
        if (bytes.size() + static_cast<size_t>(n) > most) {
            ::close(fd);
            return tooLarge;
        }
        bytes.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return {};
}

}  // namespace

std::optional<std::string> read(const std::filesystem::path& path, size_t most) {
    std::string bytes;
    if (!readAll(path, bytes, most).empty()) return std::nullopt;
    return bytes;
}

std::string readOrThrow(const std::filesystem::path& path, size_t most) {
    std::string bytes;
    const std::string error = readAll(path, bytes, most);
    if (error == tooLarge) {
        // TRANSLATORS: the most a file may hold, in bytes.
        const std::string reason = fill(translate("larger than %s bytes"), {std::to_string(most)});
        throw TooLarge(fill(translate("Couldn't read %s: %s"), {path.string(), reason}), reason);
    }
    // TRANSLATORS: a file, then the reason it couldn't be read.
    if (!error.empty())
        throw Error(fill(translate("Couldn't read %s: %s"), {path.string(), error}), error);
    return bytes;
}

void write(const std::filesystem::path& requested, std::string_view bytes, unsigned newMode) {
    const std::filesystem::path path = resolveLink(requested);
    mode_t mode = static_cast<mode_t>(newMode);
    struct stat existing {};
    bool keepMode = ::stat(path.c_str(), &existing) == 0;
    if (keepMode) mode = existing.st_mode & 07777;

    TempFile temp;
    temp.path = (path.parent_path() / (leftoverPrefix(path) + "XXXXXX")).string();
    temp.fd = ::mkstemp(temp.path.data());
    if (temp.fd < 0) {
        temp.done = true;  // nothing was created
        fail(requested, errno);
    }
    // mkstemp creates 0600; give the file its final permissions (the umask applies to new files).
    if (!keepMode) {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }
    if (::fchmod(temp.fd, mode) != 0) fail(requested, errno);

    const char* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(temp.fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail(requested, errno);
        data += n;
        left -= static_cast<size_t>(n);
    }
    if (::fsync(temp.fd) != 0) fail(requested, errno);
    int fd = temp.fd;
    temp.fd = -1;
    if (::close(fd) != 0) fail(requested, errno);
    if (::rename(temp.path.c_str(), path.c_str()) != 0) fail(requested, errno);
    temp.done = true;
}

void removeLeftovers(const std::filesystem::path& requested) {
    const std::filesystem::path path = resolveLink(requested);
    const std::string prefix = leftoverPrefix(path);
    std::error_code ec;
    std::filesystem::directory_iterator it(path.parent_path(), ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) continue;
        if (!std::all_of(name.begin() + prefix.size(), name.end(),
                         [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
            continue;
        std::error_code ignored;
        if (it->is_regular_file(ignored) && !it->is_symlink(ignored))
            std::filesystem::remove(it->path(), ignored);
    }
}

}  // namespace brimwell::platform::AtomicFile
