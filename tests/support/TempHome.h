#pragma once

#include <filesystem>
#include <string>

namespace brimwell::test {

// A fresh temporary home for one test: HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME, XDG_STATE_HOME,
// XDG_DATA_HOME and XDG_RUNTIME_DIR point into it while the object lives, CLAUDE_CONFIG_DIR is
// unset, no folder is chosen for Claude Code, and Claude Code's managed settings are read from
// managed() (absent until written); the folder and the previous values are restored afterwards.
// Tests never see the real ~/.claude, ~/.config or /etc/claude-code.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::filesystem::path& path() const { return root_; }
    std::filesystem::path claude() const { return root_ / ".claude"; }
    std::filesystem::path config() const { return root_ / ".config"; }
    std::filesystem::path managed() const { return root_ / "managed-settings.json"; }

    // Writes `bytes` to `relative` under the home folder, creating folders on the way.
    std::filesystem::path write(const std::filesystem::path& relative,
                                const std::string& bytes) const;

private:
    std::filesystem::path root_;
    std::string saved_[8];
    bool had_[8] = {};
};

// Pins the locale and time zone of the whole test process (US English, New York), so that a
// test's expectations do not depend on the machine.
void pinLocale();

// Reads a whole file ("" when missing).
std::string readFile(const std::filesystem::path& path);

// Appends `bytes` to a file, as a program that logs does, creating it and its folders on the way.
void appendFile(const std::filesystem::path& path, const std::string& bytes);

}  // namespace brimwell::test
