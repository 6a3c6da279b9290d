#include "drawing/render/RenderCommand.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

#include "drawing/Bitmap.h"
#include "drawing/PotionArt.h"
#include "drawing/render/StripRenders.h"
#include "platform/Defaults.h"
#include "platform/Paths.h"

namespace brimwell::drawing::render {

namespace {

// Where `command` first appears with at least `needed` arguments after it: the index of the
// first of those arguments. Nothing when absent or too close to the end.
std::optional<size_t> argumentsOf(const std::vector<std::string>& args, std::string_view command,
                                  size_t needed) {
    auto it = std::find(args.begin() + std::min<size_t>(1, args.size()), args.end(), command);
    if (it == args.end()) return std::nullopt;
    size_t first = static_cast<size_t>(it - args.begin()) + 1;
    if (args.size() - first < needed) return std::nullopt;
    return first;
}

bool hasArgument(const std::vector<std::string>& args, std::string_view text) {
    return std::find(args.begin() + std::min<size_t>(1, args.size()), args.end(), text) !=
           args.end();
}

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
    std::string folder = std::filesystem::path(path).parent_path().string();
    if (folder.empty()) folder = ".";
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

// A size in pixels for `command`, or the message that says what is wrong with it.
std::optional<std::string> sizeProblem(const char* command, long long pixels) {
    if (pixels >= 1 && pixels <= Bitmap::maxSide) return std::nullopt;
    return std::string(command) + ": the size must be 1 to " + std::to_string(Bitmap::maxSide) +
           " pixels, not " + std::to_string(pixels);
}

// "--render-icon" and "--render-card".
int renderArt(const char* command, const std::string& path, const std::string& sizeText,
              bool fullBleed) {
    const long long pixels = parseInteger(sizeText).value_or(1024);
    if (auto problem = sizeProblem(command, pixels)) return failed(*problem);
    if (auto problem = fileProblem(path)) return failed(couldntWrite(path, *problem));
    std::string reason;
    if (!PotionArt::writePNG(path, pixels, fullBleed, std::nullopt, &reason))
        return failed(couldntWrite(path, reason));
    return 0;
}

int renderCardFrames(const std::string& directory, const std::string& sizeText,
                     const std::string& countText) {
    const long long count = parseInteger(countText).value_or(36);
    if (count == 0) return 0;  // nothing was asked
    if (count < 0 || count > maxCardFrames) {
        return failed("--render-card-frames: the count must be 0 to " +
                      std::to_string(maxCardFrames) + ", not " + std::to_string(count));
    }
    const long long pixels = parseInteger(sizeText).value_or(800);
    if (auto problem = sizeProblem("--render-card-frames", pixels)) return failed(*problem);
    if (auto problem = folderProblem(directory)) return failed(couldntWrite(directory, *problem));
    for (long long i = 0; i < count; ++i) {
        const std::string path = framePath(directory, 'c', i);
        std::string reason;
        if (!PotionArt::writePNG(path, pixels, true,
                                 static_cast<double>(i) / static_cast<double>(count), &reason))
            return failed(couldntWrite(path, reason));
    }
    return 0;
}

// The status of a strip render: 0, or 1 with its message printed.
int outcome(const std::string& failure) {
    return failure.empty() ? 0 : failed(failure);
}

}  // namespace

std::optional<long long> parseInteger(std::string_view text) {
    bool negative = !text.empty() && text.front() == '-';
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-'))
        digits.remove_prefix(1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view number = negative ? text : digits;
    long long value = 0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
    return value;
}

std::optional<double> parseDecimal(std::string_view text) {
    // Signs, digits, one point and one exponent only: this keeps out "nan", "inf", hexadecimal
    // and blanks, which the C parser would take.
    if (text.empty() || text.find_first_not_of("+-0123456789.eE") != std::string_view::npos) {
        return std::nullopt;
    }
    std::string copy(text);
    char* end = nullptr;
    double value = std::strtod(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<int> runRenderCommand(const std::vector<std::string>& args) {
    if (auto at = argumentsOf(args, "--render-icon", 2))
        return renderArt("--render-icon", args[*at], args[*at + 1], false);
    if (auto at = argumentsOf(args, "--render-card", 2))
        return renderArt("--render-card", args[*at], args[*at + 1], true);
    if (auto at = argumentsOf(args, "--render-card-frames", 3))
        return renderCardFrames(args[*at], args[*at + 1], args[*at + 2]);
    auto demo = argumentsOf(args, "--render-demo", 1);
    auto sequence = argumentsOf(args, "--render-sequence", 1);
    auto arrival = argumentsOf(args, "--arrival-strip", 1);
    auto preview = argumentsOf(args, "--preview", 1);
    if (!demo && !sequence && !arrival && !preview) return std::nullopt;
    // The output is checked before anything is rendered (the demo takes seconds).
    const std::string& output = args[*(demo       ? demo
                                       : sequence ? sequence
                                       : arrival  ? arrival
                                                  : preview)];
    auto problem = demo || sequence ? folderProblem(output) : fileProblem(output);
    if (problem) return failed(couldntWrite(output, *problem));
    platform::Defaults settings(platform::Paths::settingsFile());
    if (demo) {
        Appearance appearance = hasArgument(args, "--dark") ? Appearance::dark : Appearance::light;
        return outcome(renderDemo(output, appearance, settings));
    }
    if (sequence) return outcome(renderSequence(output, settings));
    if (arrival) return outcome(renderArrival(output, settings));
    double phase = args.size() > *preview + 1 ? parseDecimal(args[*preview + 1]).value_or(0) : 0;
    return outcome(renderPreview(output, settings, phase));
}

std::optional<int> runRenderCommand(int argc, char** argv) {
    return runRenderCommand(std::vector<std::string>(argv, argv + std::max(argc, 0)));
}

}  // namespace brimwell::drawing::render
