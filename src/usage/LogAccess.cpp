#include "usage/LogAccess.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Paths.h"
#include "platform/Translate.h"

namespace brimwell::usage::LogAccess {
namespace {

using platform::fill;
using platform::translate;
using platform::translatePlural;
using platform::Paths::shown;

// The first thing found that cannot be read, and how many there are.
struct Found {
    std::optional<std::string> first;
    int count = 0;
    void add(std::string what) {
        if (!first) first = std::move(what);
        ++count;
    }
};

std::string folderProblem(const std::filesystem::path& path, const std::string& reason) {
    // TRANSLATORS: a folder, then the reason it couldn't be read.
    return fill(translate("Couldn't read Claude Code's logs in %s: %s"), {shown(path), reason});
}

}  // namespace

std::optional<std::string> problem(const std::optional<std::filesystem::path>& claudeDir,
                                   const std::vector<std::filesystem::path>& roots,
                                   const std::vector<Scanner::Unreadable>& unreadable) {
    if (claudeDir) {
        // TRANSLATORS: Claude Code's folder, then why it holds no logs.
        auto under = [&](const char* reason) {
            return fill(translate("No Claude Code logs under %s: %s"), {shown(*claudeDir), reason});
        };
        struct stat st;
        if (stat(claudeDir->c_str(), &st) != 0)
            return under(errno == ENOENT ? translate("the folder doesn't exist")
                                         : std::strerror(errno));
        if (!S_ISDIR(st.st_mode)) return under(translate("it isn't a folder"));
        if (access(claudeDir->c_str(), R_OK | X_OK) != 0) return under(std::strerror(errno));
    }
    Found found;
    for (const auto& root : roots) {
        struct stat st;
        if (stat(root.c_str(), &st) != 0) {
            if (errno != ENOENT) found.add(folderProblem(root, std::strerror(errno)));
        } else if (!S_ISDIR(st.st_mode)) {
            found.add(folderProblem(root, translate("it isn't a folder")));
        }
    }
    for (const Scanner::Unreadable& u : unreadable) {
        const std::string reason = std::strerror(u.error);
        if (u.folder) {
            found.add(folderProblem(u.path, reason));
        } else {
            found.add(fill(
                // TRANSLATORS: a log file, then the reason it couldn't be read.
                translate("Couldn't read Claude Code's log %s: %s"), {shown(u.path), reason}));
        }
    }
    if (found.count > 1) {
        const auto more = static_cast<unsigned long>(found.count - 1);
        // TRANSLATORS: after the first log that couldn't be read, how many others couldn't.
        *found.first +=
            fill(translatePlural(" (and %s more)", " (and %s more)", more), {std::to_string(more)});
    }
    return found.first;
}

}  // namespace brimwell::usage::LogAccess
