#include "usage/CandidateReader.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/TempHome.h"

using namespace brimwell::usage;
using brimwell::test::TempHome;
namespace fs = std::filesystem;

namespace {

struct Expected {
    std::vector<std::string> lines;
    uint64_t end = 0;
};

// What a reader must hand over of `content` read from `start`: its complete lines of at least
// 41 bytes that hold the tag, and the offset after its last newline.
Expected expected(const std::string& content, uint64_t start) {
    Expected e{{}, start};
    size_t lineStart = start;
    for (size_t i = start; i < content.size(); ++i) {
        if (content[i] != '\n') continue;
        const std::string line = content.substr(lineStart, i - lineStart);
        if (line.size() >= CandidateReader::minLine && line.find("\"usage\"") != std::string::npos)
            e.lines.push_back(line);
        lineStart = i + 1;
        e.end = lineStart;
    }
    return e;
}

// A random log-like text: lines of every length around the block sizes and the 41-byte limit,
// some holding the tag at any place, some ending without a newline.
std::string randomLog(std::mt19937& random) {
    std::string text;
    const int lines = static_cast<int>(random() % 12);
    for (int i = 0; i < lines; ++i) {
        const size_t size = random() % 3 == 0 ? random() % 50 : random() % 700;
        std::string line(size, 'x');
        for (char& c : line) c = "ab\"g{}:, "[random() % 9];
        if (random() % 2 == 0 && size >= 7) line.replace(random() % (size - 6), 7, "\"usage\"");
        text += line;
        if (i + 1 < lines || random() % 3 != 0) text += '\n';
    }
    return text;
}

// The fingerprint of the file at `path` at `offset`.
uint64_t fingerprint(const fs::path& path, uint64_t offset) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const uint64_t print = CandidateReader::fingerprint(fd, offset);
    ::close(fd);
    return print;
}

}  // namespace

TEST(CandidateReaderTest, HandsOverExactlyTheCompleteLinesWithTheTagWhateverTheBlockSize) {
    TempHome home;
    std::mt19937 random(11);
    std::vector<CandidateReader::Source> sources;
    std::vector<Expected> wanted;
    for (int f = 0; f < 60; ++f) {
        const std::string name = "log" + std::to_string(f);
        const std::string content = randomLog(random);
        // Some files are read on from a line start, as after an earlier scan; one is missing.
        uint64_t start = 0;
        if (f % 5 == 1) start = expected(content, 0).end / 2;
        if (start != 0) start = content.rfind('\n', start - 1) + 1;
        if (f == 7) {
            sources.push_back({(home.path() / "missing").string(), 0});
            wanted.push_back({{}, 0});
            continue;
        }
        home.write(name, content);
        sources.push_back(
            {(home.path() / name).string(), start, fingerprint(home.path() / name, start)});
        wanted.push_back(expected(content, start));
    }
    // Blocks smaller than the tag, blocks that cut most lines, and blocks that hold many lines.
    for (const size_t block : {size_t{3}, size_t{8}, size_t{61}, size_t{700}, size_t{100000}}) {
        for (const bool background : {false, true}) {
            std::map<size_t, Expected> got;
            std::vector<std::string> all;
            size_t previous = 0;
            CandidateReader reader(sources, block, background);
            while (const CandidateReader::Batch* batch = reader.next()) {
                // The lines and ends of one batch come in file order; a file's lines follow
                // each other across batches.
                for (const auto& [source, end, print] : batch->ends) {
                    ASSERT_GE(source, previous);
                    previous = source;
                    ASSERT_GE(end, got[source].end);
                    got[source].end = end;
                    // A file read to its end tells its fingerprint there.
                    if (print) {
                        EXPECT_EQ(*print, fingerprint(sources[source].path, end));
                    }
                }
                for (std::string_view line : batch->lines) all.emplace_back(line);
            }
            std::vector<std::string> allWanted;
            for (size_t i = 0; i < sources.size(); ++i) {
                allWanted.insert(allWanted.end(), wanted[i].lines.begin(), wanted[i].lines.end());
                const uint64_t end = got.count(i) ? got[i].end : sources[i].start;
                EXPECT_EQ(end, wanted[i].end) << i << ", block " << block;
            }
            EXPECT_EQ(all, allWanted) << "block " << block;
            EXPECT_EQ(reader.next(), nullptr);
        }
    }
}

TEST(CandidateReaderTest, StopsWhenDroppedBeforeTheEnd) {
    TempHome home;
    std::string text;
    for (int i = 0; i < 100; ++i) text += std::string(60, 'a') + "\"usage\"\n";
    home.write("log", text);
    const std::vector<CandidateReader::Source> sources(50, {(home.path() / "log").string(), 0});
    const auto openFiles = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
    };
    const auto before = openFiles();
    for (const bool background : {true, false}) {
        { CandidateReader untouched(sources, 64, background); }
        CandidateReader reader(sources, 64, background);
        ASSERT_NE(reader.next(), nullptr);
        ASSERT_NE(reader.next(), nullptr);
        // Leaving the scope must end the reading thread (waiting for the caller) and close the
        // file being read.
    }
    EXPECT_EQ(openFiles(), before);
}
