/*
 * Points the home and per-user folder variables at a fresh temporary folder for a test's lifetime,
 * remembering each earlier value so the destructor can restore it and delete the folder.
 * kVariables and the local values array are parallel, index for index, and only the first six name
 * folders created up front. The free helpers read, write and append files and fix the locale and
 * time zone.
 */
#include "support/TempHome.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/Paths.h"

namespace brimwell::test {
namespace {

// The last two lead away from the machine's own Claude Code: the folder a test names, and
// managed settings that are absent until a test writes them.
constexpr const char* kVariables[8] = {
    "HOME",          "XDG_CONFIG_HOME", "XDG_CACHE_HOME",    "XDG_STATE_HOME",
    "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "CLAUDE_CONFIG_DIR", "BRIMWELL_MANAGED_SETTINGS"};

}  // namespace

TempHome::TempHome() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "brimwell-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    // An empty path marks a variable to unset rather than set; here that is index 6.
    const std::filesystem::path values[8] = {root_,
                                             root_ / ".config",
                                             root_ / ".cache",
                                             root_ / ".local/state",
                                             root_ / ".local/share",
                                             root_ / "run",
                                             "",
                                             root_ / "managed-settings.json"};
    for (int i = 0; i < 8; ++i) {
        // The earlier value is saved before being overwritten; a variable set but empty still
        // counts as present.
        if (const char* old = std::getenv(kVariables[i])) {
            had_[i] = true;
            saved_[i] = old;
        }
        if (values[i].empty()) {
            unsetenv(kVariables[i]);
            continue;
        }
        // Index 7 names a settings file, not a folder, so nothing is created for it.
        if (i < 6) std::filesystem::create_directories(values[i]);
        setenv(kVariables[i], values[i].c_str(), 1);
    }
    platform::Paths::chooseClaudeDir(std::nullopt);
    // A runtime folder is private to its user; Qt warns about any other mode.
    std::filesystem::permissions(root_ / "run", std::filesystem::perms::owner_all);
}

TempHome::~TempHome() {
    platform::Paths::chooseClaudeDir(std::nullopt);
    // Restores each variable exactly, unsetting those that were absent before.
    for (int i = 0; i < 8; ++i) {
        if (had_[i]) {
            setenv(kVariables[i], saved_[i].c_str(), 1);
        } else {
            unsetenv(kVariables[i]);
        }
    }
    std::error_code ec;
    // Tests may leave read-only folders behind; make them writable so they can be removed.
    for (auto it = std::filesystem::recursive_directory_iterator(
             root_, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // Symbolic links are skipped because permissions() follows them and could change a folder
        // outside the root.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    }
    // The iterator starts below the root, so the root is handled on its own.
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    // Removal errors are ignored, so a failed cleanup never fails a test.
    std::filesystem::remove_all(root_, ec);
}

std::filesystem::path TempHome::write(const std::filesystem::path& relative,
                                      const std::string& bytes) const {
    // An absolute `relative` replaces the root entirely, as operator/ does with an absolute path.
    auto path = root_ / relative;
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete on return.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// A file that can't be opened yields an empty string.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// LC_ALL and LC_TIME override LANG, so clearing them leaves LANG in charge of dates and numbers.
void pinLocale() {
    setenv("LANG", "en_US.UTF-8", 1);
    setenv("TZ", "America/New_York", 1);
    unsetenv("LC_ALL");
    unsetenv("LC_TIME");
}

// Creates missing parent folders first, so appending to a new path in a new folder works.
void appendFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
}

}  // namespace brimwell::test
