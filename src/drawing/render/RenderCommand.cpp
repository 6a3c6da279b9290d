#include "drawing/render/RenderCommand.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

#include "drawing/PotionArt.h"
#include "drawing/render/StripRenders.h"
#include "platform/Defaults.h"
#include "platform/Paths.h"

namespace brimwell::drawing::render::RenderCommand {

namespace {

// Prints `message` on standard error: the exit status 1.
int failed(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return 1;
}

// Why a file could not be written at `path`, found before anything is rendered: a missing
// folder, a folder in place of the file, no permission. Nothing when it looks writable.
std::optional<std::string> fileProblem(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
        if (::access(path.c_str(), W_OK) != 0) return std::strerror(errno);
        return std::nullopt;
    }
    if (errno != ENOENT) return std::strerror(errno);
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    const std::string folder = parent.empty() ? std::string(".") : parent.string();
    if (::stat(folder.c_str(), &st) != 0) return std::strerror(errno);
    if (!S_ISDIR(st.st_mode)) return std::strerror(ENOTDIR);
    if (::access(folder.c_str(), W_OK | X_OK) != 0) return std::strerror(errno);
    return std::nullopt;
}

// Why frames could not be written into `folder`.
std::optional<std::string> folderProblem(const std::string& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return std::strerror(errno);
    if (!S_ISDIR(st.st_mode)) return std::strerror(ENOTDIR);
    if (::access(folder.c_str(), W_OK | X_OK) != 0) return std::strerror(errno);
    return std::nullopt;
}

// The status of a strip render: 0, or 1 with its message printed.
int outcome(const std::string& failure) {
    return failure.empty() ? 0 : failed(failure);
}

// The user's settings, which the dials read ("fill.reverse").
platform::Defaults settings() {
    return platform::Defaults(platform::Paths::settingsFile());
}

}  // namespace

int art(const std::string& path, long long pixels, bool fullBleed) {
    if (auto problem = fileProblem(path)) return failed(couldntWrite(path, *problem));
    std::string reason;
    if (!PotionArt::writePNG(path, pixels, fullBleed, std::nullopt, &reason))
        return failed(couldntWrite(path, reason));
    return 0;
}

int cardFrames(const std::string& folder, long long pixels, long long count) {
    if (count == 0) return 0;  // nothing was asked
    if (auto problem = folderProblem(folder)) return failed(couldntWrite(folder, *problem));
    for (long long i = 0; i < count; ++i) {
        const std::string path = framePath(folder, 'c', i);
        std::string reason;
        if (!PotionArt::writePNG(path, pixels, true,
                                 static_cast<double>(i) / static_cast<double>(count), &reason))
            return failed(couldntWrite(path, reason));
    }
    return 0;
}

int demo(const std::string& folder, Appearance appearance) {
    if (auto problem = folderProblem(folder)) return failed(couldntWrite(folder, *problem));
    return outcome(renderDemo(folder, appearance, settings()));
}

int sequence(const std::string& folder) {
    if (auto problem = folderProblem(folder)) return failed(couldntWrite(folder, *problem));
    return outcome(renderSequence(folder, settings()));
}

int arrival(const std::string& path) {
    if (auto problem = fileProblem(path)) return failed(couldntWrite(path, *problem));
    return outcome(renderArrival(path, settings()));
}

int preview(const std::string& path, double phase) {
    if (auto problem = fileProblem(path)) return failed(couldntWrite(path, *problem));
    return outcome(renderPreview(path, settings(), phase));
}

}  // namespace brimwell::drawing::render::RenderCommand
