#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include "platform/AtomicFile.h"
#include "support/Process.h"
#include "support/TempHome.h"

using namespace brimwell::platform;
using brimwell::test::readFile;
using brimwell::test::TempHome;

namespace {

size_t entries(const std::filesystem::path& folder) {
    return std::distance(std::filesystem::directory_iterator(folder),
                         std::filesystem::directory_iterator());
}

}  // namespace

TEST(AtomicFile, ReplacesContentsAndKeepsPermissions) {
    TempHome home;
    auto file = home.write("a.json", "old");
    ::chmod(file.c_str(), 0600);
    AtomicFile::write(file, "new contents");
    EXPECT_EQ(readFile(file), "new contents");
    struct stat st {};
    ::stat(file.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(entries(home.path()), 5u);  // a.json and the four XDG folders: no temporary left
    EXPECT_EQ(AtomicFile::read(file), "new contents");
}

// A write replaces the file as a whole: a new file takes the old one's name, so a reader that
// opened the old one goes on reading its bytes, and a write that fails half-way (here: the file
// size limit, as a full disk would) leaves the old file whole.
TEST(AtomicFile, ReplacesTheFileAsAWholeNeverWritingIntoIt) {
    TempHome home;
    const std::string old(3000, 'o');
    auto file = home.write("a.json", old);
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    const int reader = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);

    AtomicFile::write(file, std::string(2000, 'n'));
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    std::string seen(4000, '\0');
    const ssize_t got = ::pread(reader, seen.data(), seen.size(), 0);
    ::close(reader);
    EXPECT_EQ(seen.substr(0, static_cast<size_t>(std::max<ssize_t>(got, 0))), old);

    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    rlimit small = limit;
    small.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    EXPECT_THROW(AtomicFile::write(file, std::string(5000, 'x')), AtomicFile::Error);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(readFile(file), std::string(2000, 'n'));
    EXPECT_EQ(entries(home.path()), 5u);  // a.json and the four XDG folders: no temporary left
}

TEST(AtomicFile, WritesThroughASymlinkAndKeepsIt) {
    TempHome home;
    auto target = home.write("dotfiles/settings.json", "{}");
    auto link = home.path() / "settings.json";
    std::filesystem::create_symlink(target, link);
    AtomicFile::write(link, "{\"a\":1}");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(readFile(target), "{\"a\":1}");
}

TEST(AtomicFile, FailureIsReportedReadablyAndLeavesTheTargetAlone) {
    TempHome home;
    auto file = home.write("target", "keep me");
    // Renaming a file over a non-empty folder fails after the temporary file was written.
    auto folder = home.path() / "folder";
    std::filesystem::create_directories(folder / "inside");
    try {
        AtomicFile::write(folder, "data");
        FAIL() << "expected an error";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Couldn't write " + folder.string() + ": Is a directory");
    }
    EXPECT_EQ(entries(home.path()), 6u);  // target, folder and the four XDG folders
    EXPECT_THROW(AtomicFile::write(file / "below", "x"), std::runtime_error);
    EXPECT_EQ(readFile(file), "keep me");
}

TEST(AtomicFile, MissingFolderIsAnErrorAndReadOfMissingFileIsNothing) {
    TempHome home;
    EXPECT_THROW(AtomicFile::write(home.path() / "no" / "such" / "file", "x"), std::runtime_error);
    EXPECT_EQ(AtomicFile::read(home.path() / "missing"), std::nullopt);
    EXPECT_EQ(AtomicFile::read(home.path()), std::nullopt);  // a folder
}

TEST(AtomicFile, ReadsRegularFilesOnlyAndNeverWaits) {
    TempHome home;
    const auto fifo = home.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto folder = home.path() / "folder";
    std::filesystem::create_directory(folder);
    auto device = home.path() / "device";
    std::filesystem::create_symlink("/dev/zero", device);  // endless, if it were read
    // In a child killed after 10 s, so that a regression fails instead of hanging the suite.
    EXPECT_EQ(brimwell::test::inChild([&] { return !AtomicFile::read(fifo); }), true);
    EXPECT_EQ(brimwell::test::inChild([&] { return !AtomicFile::read(device); }), true);
    EXPECT_EQ(AtomicFile::read(folder), std::nullopt);
    const struct {
        std::filesystem::path path;
        const char* reason;
    } cases[] = {{fifo, "not a regular file"},
                 {device, "not a regular file"},
                 {folder, "Is a directory"},
                 {home.path() / "missing", "No such file or directory"}};
    for (const auto& c : cases) {
        EXPECT_EQ(brimwell::test::inChild([&] {
                      try {
                          AtomicFile::readOrThrow(c.path);
                      } catch (const std::runtime_error& error) {
                          return std::string(error.what()) ==
                                 "Couldn't read " + c.path.string() + ": " + c.reason;
                      }
                      return false;
                  }),
                  true)
            << c.path;
    }
    auto link = home.path() / "link";
    std::filesystem::create_symlink(home.write("real", "bytes"), link);
    EXPECT_EQ(AtomicFile::read(link), "bytes");  // a link to a regular file is read
}

TEST(AtomicFile, ReadsOnlyUpToTheSizeAsked) {
    TempHome home;
    const auto file = home.write("file", std::string(100, 'x'));
    EXPECT_EQ(AtomicFile::read(file, 100), std::string(100, 'x'));
    EXPECT_EQ(AtomicFile::read(file, 99), std::nullopt);
    EXPECT_THROW(AtomicFile::readOrThrow(file, 99), AtomicFile::TooLarge);
    EXPECT_EQ(AtomicFile::readOrThrow(file, 100).size(), 100u);
}

TEST(AtomicFile, RemoveLeftoversTakesOnlyTheTemporariesOfThatFile) {
    TempHome home;
    const auto file = home.write("conf/settings.json", "{}");
    // What a write killed half-way leaves: the temporary file, named as the write names it.
    const std::filesystem::path folder = file.parent_path();
    std::filesystem::create_symlink(file, folder / ".settings.json.L1nk00");
    const struct {
        const char* name;
        bool kept;
    } cases[] = {
        {".settings.json.a8Kz0Q", false}, {".settings.json.ZZZZZZ", false},
        {".settings.json.abcde", true},   {".settings.json.abcdefg", true},
        {".settings.json.ab-def", true},  {".other.json.a8Kz0Q", true},
        {"settings.json.a8Kz0Q", true},   {"settings.json.malformed-1750000000", true},
    };
    for (const auto& c : cases) home.write(folder.lexically_relative(home.path()) / c.name, "{");
    AtomicFile::removeLeftovers(file);
    for (const auto& c : cases)
        EXPECT_EQ(std::filesystem::exists(folder / c.name), c.kept) << c.name;
    EXPECT_EQ(readFile(file), "{}");
    EXPECT_TRUE(std::filesystem::is_symlink(folder / ".settings.json.L1nk00"));
    AtomicFile::removeLeftovers(home.path() / "missing" / "settings.json");  // no folder: nothing
}
