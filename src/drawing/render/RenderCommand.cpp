#include "drawing/render/RenderCommand.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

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

void renderCardFrames(const std::string& directory, const std::string& sizeText,
                      const std::string& countText) {
    long long count = parseInteger(countText).value_or(36);
    if (count <= 0 || count > maxCardFrames) return;
    long long pixels = parseInteger(sizeText).value_or(800);
    if (pixels <= 0 || pixels > Bitmap::maxSide) return;  // no frame could be made
    for (long long i = 0; i < count; ++i) {
        PotionArt::writePNG(framePath(directory, 'c', i), pixels, true,
                            static_cast<double>(i) / static_cast<double>(count));
    }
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
    if (auto at = argumentsOf(args, "--render-icon", 2)) {
        PotionArt::writePNG(args[*at], parseInteger(args[*at + 1]).value_or(1024), false);
        return 0;
    }
    if (auto at = argumentsOf(args, "--render-card", 2)) {
        PotionArt::writePNG(args[*at], parseInteger(args[*at + 1]).value_or(1024), true);
        return 0;
    }
    if (auto at = argumentsOf(args, "--render-card-frames", 3)) {
        renderCardFrames(args[*at], args[*at + 1], args[*at + 2]);
        return 0;
    }
    auto demo = argumentsOf(args, "--render-demo", 1);
    auto sequence = argumentsOf(args, "--render-sequence", 1);
    auto arrival = argumentsOf(args, "--arrival-strip", 1);
    auto preview = argumentsOf(args, "--preview", 1);
    if (!demo && !sequence && !arrival && !preview) return std::nullopt;
    platform::Defaults settings(platform::Paths::settingsFile());
    if (demo) {
        Appearance appearance = hasArgument(args, "--dark") ? Appearance::dark : Appearance::light;
        return renderDemo(args[*demo], appearance, settings);
    }
    if (sequence) {
        renderSequence(args[*sequence], settings);
    } else if (arrival) {
        renderArrival(args[*arrival], settings);
    } else {
        double phase =
            args.size() > *preview + 1 ? parseDecimal(args[*preview + 1]).value_or(0) : 0;
        renderPreview(args[*preview], settings, phase);
    }
    return 0;
    return std::nullopt;
}

std::optional<int> runRenderCommand(int argc, char** argv) {
    return runRenderCommand(std::vector<std::string>(argv, argv + std::max(argc, 0)));
}

}  // namespace brimwell::drawing::render
