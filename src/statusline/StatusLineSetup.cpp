#include "statusline/StatusLineSetup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <stdexcept>
#include <system_error>

#include <simdjson.h>

#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "statusline/ExactJson.h"

namespace brimwell::statusline::StatusLineSetup {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;
namespace AtomicFile = platform::AtomicFile;

[[noreturn]] void fail(const std::string& what, const fs::path& path, const std::error_code& ec) {
    throw std::runtime_error("Couldn't " + what + " " + path.string() + ": " + ec.message());
}

// Something is at `path`, even a symbolic link that leads nowhere.
bool present(const fs::path& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

void createFolder(const fs::path& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec) fail("create the folder", path, ec);
}

void deleteIfPresent(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
    if (ec) fail("delete", path, ec);
}

void makeExecutable(const fs::path& path) {
    std::error_code ec;
    fs::permissions(path, static_cast<fs::perms>(0755), ec);
    if (ec) fail("set the permissions of", path, ec);
}

// A settings file the user made read-only is left alone, even when the process could replace
// it anyway (as root, or through the folder's write permission).
void refuseReadOnly(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return;
    if (::access(path.c_str(), W_OK) != 0 || (st.st_mode & 0222) == 0)
        throw std::runtime_error("Couldn't write " + path.string() + ": the file is read-only");
}

// The command text of a "statusLine" object, when it is a non-empty text.
std::optional<std::string> commandOf(const json& statusLine) {
    if (!statusLine.is_object()) return std::nullopt;
    auto it = statusLine.find("command");
    if (it == statusLine.end() || !it->is_string() || it->get_ref<const std::string&>().empty())
        return std::nullopt;
    return it->get<std::string>();
}

bool isOurs(const std::string& text) {
    return text.find(scriptName) != std::string::npos;
}

json statusLineOf(const json& settings) {
    auto it = settings.find("statusLine");
    return it != settings.end() && it->is_object() ? *it : json::object();
}

// Replaces Claude Code's settings file with `settings`, pretty-printed with sorted keys.
void write(const json& settings) {
    std::string bytes = ExactJson::dump(settings, true) + "\n";
    createFolder(platform::Paths::claudeDir());
    refuseReadOnly(settingsPath());
    AtomicFile::write(settingsPath(), bytes);
}

// The "statusLine" value saved by install, when it can be read back.
std::optional<json> savedStatusLine() {
    auto bytes = AtomicFile::read(previousSettingsPath());
    if (!bytes) return std::nullopt;
    try {
        return ExactJson::parse(*bytes, previousSettingsPath().string());
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// The command saved by install, when it is non-empty UTF-8 text.
std::optional<std::string> savedCommand() {
    auto text = AtomicFile::read(previousPath());
    if (!text || text->empty() || !simdjson::validate_utf8(text->data(), text->size()))
        return std::nullopt;
    return text;
}

}  // namespace

fs::path settingsPath() {
    return platform::Paths::claudeDir() / "settings.json";
}
fs::path scriptPath() {
    return platform::Paths::claudeDir() / scriptName;
}
fs::path previousPath() {
    return platform::Paths::quillmarkDir() / "previous-statusline";
}
fs::path previousSettingsPath() {
    return platform::Paths::quillmarkDir() / "previous-statusline.json";
}
fs::path createdMarkerPath() {
    return platform::Paths::quillmarkDir() / "created-settings";
}
fs::path backupPath() {
    return platform::Paths::claudeDir() / "settings.json.before-quillmark";
}

fs::path bundledScriptPath() {
    std::error_code ec;
    fs::path program = fs::read_symlink("/proc/self/exe", ec);
    return (ec ? fs::path() : program.parent_path()) / scriptName;
}

json readSettings() {
    const fs::path path = settingsPath();
    std::error_code ec;
    if (fs::symlink_status(path, ec).type() == fs::file_type::not_found) return json::object();
    std::string bytes = AtomicFile::readOrThrow(path);
    if (bytes.empty()) return json::object();
    json settings = ExactJson::parse(bytes, path.string());
    if (!settings.is_object())
        throw std::runtime_error("Couldn't read " + path.string() +
                                 ": the file isn't in the correct format");
    return settings;
}

State state() {
    json settings;
    try {
        settings = readSettings();
    } catch (const std::exception&) {
        return State::unreadable();
    }
    auto text = commandOf(statusLineOf(settings));
    if (!text) return State::none();
    return isOurs(*text) ? State::installed() : State::other(*text);
}

void install() {
    json settings = readSettings();
    createFolder(platform::Paths::quillmarkDir());
    const std::string script = AtomicFile::readOrThrow(bundledScriptPath());

    // Written in one step, so Claude Code never runs a half-copied script.
    deleteIfPresent(scriptPath());
    AtomicFile::write(scriptPath(), script, 0755);
    makeExecutable(scriptPath());

    // Whatever status line the user had (someone else's command, or a value without a usable
    // command, even one that is not an object) is saved whole, so that removing ours gives the
    // settings back exactly. Only a foreign command is also saved as text: the script runs it.
    json statusLine = statusLineOf(settings);
    if (auto existing = settings.find("statusLine"); existing != settings.end()) {
        auto previous = commandOf(*existing);
        if (!previous || !isOurs(*previous)) {
            if (previous) AtomicFile::write(previousPath(), *previous);
            AtomicFile::write(previousSettingsPath(), ExactJson::dump(*existing, false));
        }
    }

    if (!present(settingsPath())) {
        AtomicFile::write(createdMarkerPath(), "");
    } else {
        deleteIfPresent(backupPath());
        std::error_code ec;
        fs::copy_file(settingsPath(), backupPath(), ec);
        if (ec) fail("back up", settingsPath(), ec);
    }

    statusLine["type"] = "command";
    statusLine["command"] = command;
    if (!statusLine.contains("refreshInterval")) statusLine["refreshInterval"] = 60;
    settings["statusLine"] = statusLine;
    write(settings);
}

void refreshScript() {
    if (state() != State::installed()) return;
    auto bundled = AtomicFile::read(bundledScriptPath());
    if (!bundled) return;
    if (AtomicFile::read(scriptPath()) == bundled) return;

    const fs::path temp = fs::path(scriptPath()).concat(".new");
    try {
        AtomicFile::write(temp, *bundled, 0755);
        makeExecutable(temp);
        if (::rename(temp.c_str(), scriptPath().c_str()) == 0) return;
    } catch (const std::exception&) {
    }
    std::error_code ignored;
    fs::remove(temp, ignored);
}

void remove() {
    json settings = readSettings();

    if (auto saved = savedStatusLine()) {
        settings["statusLine"] = *saved;
    } else if (auto text = savedCommand()) {
        json statusLine = statusLineOf(settings);
        statusLine["command"] = *text;
        settings["statusLine"] = statusLine;
    } else if (auto current = commandOf(statusLineOf(settings)); current && isOurs(*current)) {
        settings.erase("statusLine");
    }

    std::error_code ignored;
    if (settings.empty() && present(createdMarkerPath())) {
        fs::remove(settingsPath(), ignored);
    } else {
        write(settings);
    }

    for (const fs::path& path :
         {previousPath(), previousSettingsPath(), createdMarkerPath(), scriptPath()})
        fs::remove(path, ignored);
}

}  // namespace brimwell::statusline::StatusLineSetup
