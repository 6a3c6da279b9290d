#include "platform/LoginItem.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/Setting.h"
#include "platform/SettingsKeys.h"

namespace brimwell::platform::LoginItem {

namespace {

// Reads the value of `key` in the [Desktop Entry] group; empty when absent.
std::string entryValue(const std::string& text, std::string_view key) {
    bool inMainGroup = false;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.starts_with('[')) {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup || !line.starts_with(key)) continue;
        std::string_view rest = line.substr(key.size());
        while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
        if (!rest.starts_with('=')) continue;
        rest.remove_prefix(1);
        while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
        return std::string(rest);
    }
    return {};
}

// `text` as a string value of the file: backslashes and line breaks escaped.
std::string stringValue(const std::string& text) {
    std::string value;
    for (char c : text) {
        if (c == '\\') value += '\\';
        if (c == '\n') {
            value += "\\n";
            continue;
        }
        value += c;
    }
    return value;
}

// Something is at `path`, or it cannot be told that nothing is.
bool mayExist(const std::filesystem::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

}  // namespace

bool enabled() {
    const auto text = AtomicFile::read(Paths::autostartFile());
    return text && entryValue(*text, "Hidden") != "true";
}

std::string execLine(const std::filesystem::path& program) {
    // Inside double quotes the characters " ` $ and \ are escaped with a backslash; the value
    // as a whole then escapes every backslash once more, as all string values in the file do.
    std::string quoted = "\"";
    for (char c : program.string()) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    return stringValue(quoted);
}

void enable(const std::filesystem::path& program) {
    const auto file = Paths::autostartFile();
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    if (error) throw std::runtime_error("Couldn't write " + file.string() + ": " + error.message());
    AtomicFile::write(file,
                      "[Desktop Entry]\n"
                      "Type=Application\n"
                      "Name=Brimwell\n"
                      "Comment=Claude Code usage in the system tray\n"
                      "Exec=" +
                          execLine(program) +
                          "\n"
                          // Once the program is gone (its package removed), the desktop skips
                          // the entry instead of failing to start it.
                          "TryExec=" +
                          stringValue(program.string()) +
                          "\n"
                          "Icon=brimwell\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n");
}

void disable() {
    const auto file = Paths::autostartFile();
    if (::unlink(file.c_str()) != 0 && errno != ENOENT)
        throw std::runtime_error("Couldn't remove " + file.string() + ": " + std::strerror(errno));
}

void applyDefault(Defaults& defaults, const std::filesystem::path& program) {
    if (Setting::flag(defaults, SettingsKeys::loginDefaultApplied)) return;
    const bool startedBefore = mayExist(Paths::configDir()) || mayExist(Paths::autostartFile());
    defaults.set(SettingsKeys::loginDefaultApplied, true);
    if (startedBefore) return;
    try {
        enable(program);
    } catch (const std::exception&) {
        // Not retried: the flag is set, and the panel's checkbox shows the truth.
    }
}

}  // namespace brimwell::platform::LoginItem
