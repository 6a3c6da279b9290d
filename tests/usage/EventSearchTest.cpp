#include "usage/EventSearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>

using namespace brimwell::usage;

namespace {

// The first newline or `"usage"` in `text` from `from` on, the slow and obvious way.
size_t reference(std::string_view text, size_t from) {
    for (size_t i = from; i < text.size(); ++i) {
        if (text[i] == '\n' || text.substr(i, 7) == "\"usage\"") return i;
    }
    return std::string_view::npos;
}

}  // namespace

TEST(EventSearchTest, EveryImplementationFindsWhatTheObviousSearchFinds) {
    // Texts made of bytes that come close to the tag ('"', 'g', near misses like "usagE") and
    // newlines, at every length and start around the vector widths, with tags cut off at the
    // end.
    std::mt19937 random(7);
    const std::string pieces[] = {"\"usage\"", "\"usag\"", "\"usagE\"", "\"",
                                  "g",         "\n",       "xxxxxxxx",  "\"usa",
                                  "ge\"",      "\"u\"g\"", "ü",         std::string(1, '\0')};
    const auto functions = EventSearch::all();
    ASSERT_FALSE(functions.empty());
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const int count = static_cast<int>(random() % 120);
        for (int i = 0; i < count; ++i) {
            const std::string& piece = pieces[random() % std::size(pieces)];
            // Long runs without events, so that the wide loops run.
            text += random() % 4 == 0 ? std::string(random() % 300, 'a') : piece;
        }
        // Readable bytes after the end, which must not count; sometimes the end cuts a tag.
        const size_t size =
            text.size() - std::min<size_t>(text.size(), random() % 2 * (random() % 7));
        text += std::string(64, '-');
        const std::string_view searched(text.data(), size);
        const size_t from = size == 0 ? 0 : random() % (size + 1);
        const size_t expected = reference(searched, from);
        for (size_t f = 0; f < functions.size(); ++f) {
            const char* found = functions[f](text.data() + from, text.data() + size);
            const size_t at = found ? static_cast<size_t>(found - text.data()) : std::string::npos;
            ASSERT_EQ(at, expected) << "implementation " << f << ", round " << round;
        }
    }
}
