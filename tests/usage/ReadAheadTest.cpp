#include "usage/ReadAhead.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "support/TempHome.h"

using namespace brimwell::usage;
using brimwell::test::TempHome;
namespace fs = std::filesystem;

namespace {

// Reads of 16 bytes: a buffer holds two reads, so a few bytes of content cross many buffers.
constexpr size_t kRead = 16;

std::string text(size_t size, char first) {
    std::string bytes;
    for (size_t i = 0; i < size; ++i)
        bytes += i % 9 == 8 ? '\n' : static_cast<char>(first + static_cast<char>(i % 26));
    return bytes;
}

struct File {
    std::string name;
    std::string content;  // nothing written when empty and named "missing"
    uint64_t start;
};

}  // namespace

TEST(ReadAheadTest, ReadsEachFileFromItsStartInListOrderAndSkipsWhatHasNothingToRead) {
    TempHome home;
    std::vector<File> files = {
        {"long", text(100, 'a'), 0},
        {"missing", "", 0},
        {"middle", text(50, 'A'), 20},  // read on from where an earlier scan stopped
        {"shrank", text(10, 'a'), 30},  // shorter now than its start offset
        {"empty", "", 0},
    };
    for (int i = 0; i < 40; ++i) files.push_back({"small" + std::to_string(i), text(5, 'k'), 0});
    files.push_back({"last", text(200, 'b'), 0});

    std::vector<ReadAhead::Source> sources;
    for (const File& f : files) {
        const fs::path path = home.path() / f.name;
        if (f.name != "missing") home.write(f.name, f.content);
        sources.push_back({path.string(), f.start});
    }

    for (const bool background : {true, false}) {
        std::map<size_t, std::string> got;
        size_t previous = 0, batches = 0;
        uint64_t expectedOffset = 0;
        ReadAhead reader(sources, kRead, 64, background);
        for (auto pieces = reader.next(); !pieces.empty(); pieces = reader.next()) {
            ++batches;
            for (const ReadAhead::Piece& piece : pieces) {
                ASSERT_LT(piece.source, files.size());
                ASSERT_GE(piece.source, previous);  // files in list order, one after the other
                if (piece.source != previous || got.count(piece.source) == 0)
                    expectedOffset = files[piece.source].start;
                EXPECT_EQ(piece.offset, expectedOffset);  // a file's pieces follow each other
                EXPECT_GT(piece.size, 0u);
                got[piece.source].append(piece.data, piece.size);
                expectedOffset += piece.size;
                previous = piece.source;
            }
        }
        for (size_t i = 0; i < files.size(); ++i) {
            const File& f = files[i];
            const std::string expected =
                f.start < f.content.size() ? f.content.substr(f.start) : "";
            EXPECT_EQ(got.count(i) ? got[i] : "", expected) << f.name << " " << background;
        }
        // The small files share buffers rather than taking one each.
        EXPECT_LT(batches, files.size() / 2);
        EXPECT_TRUE(reader.next().empty());
    }
}

TEST(ReadAheadTest, StopsWhenDroppedBeforeTheEnd) {
    TempHome home;
    home.write("log", text(4096, 'a'));
    const std::vector<ReadAhead::Source> sources(50, {(home.path() / "log").string(), 0});
    const auto openFiles = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
    };
    const auto before = openFiles();
    for (const bool background : {true, false}) {
        { ReadAhead untouched(sources, kRead, 64, background); }
        ReadAhead reader(sources, kRead, 64, background);
        ASSERT_FALSE(reader.next().empty());
        ASSERT_FALSE(reader.next().empty());
        // Leaving the scope must end the reading thread (waiting for a buffer) and close the file
        // being read.
    }
    EXPECT_EQ(openFiles(), before);
}
