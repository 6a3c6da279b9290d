#include "statusline/StatusLineSetup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <simdjson.h>

#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/Translate.h"
#include "statusline/ExactJson.h"

namespace brimwell::statusline::StatusLineSetup {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;
namespace AtomicFile = platform::AtomicFile;

// `what` is a sentence with the path and the reason to fill in, "Couldn't delete %s: %s".
[[noreturn]] void fail(const char* what, const fs::path& path, const std::error_code& ec) {
    throw std::runtime_error(
        platform::fill(platform::translate(what), {path.string(), ec.message()}));
}

// Something is at `path`, even a symbolic link that leads nowhere.
bool present(const fs::path& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

void createFolder(const fs::path& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec) fail(platform::translatable("Couldn't create the folder %s: %s"), path, ec);
}

void deleteIfPresent(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
    if (ec) fail(platform::translatable("Couldn't delete %s: %s"), path, ec);
}

void makeExecutable(const fs::path& path) {
    std::error_code ec;
    fs::permissions(path, static_cast<fs::perms>(0755), ec);
    if (ec) fail(platform::translatable("Couldn't set the permissions of %s: %s"), path, ec);
}

// A settings file the user made read-only is left alone, even when the process could replace
// it anyway (as root, or through the folder's write permission).
void refuseReadOnly(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return;
    if (::access(path.c_str(), W_OK) != 0 || (st.st_mode & 0222) == 0)
        throw std::runtime_error(platform::fill(
            platform::translate("Couldn't write %s: the file is read-only"), {path.string()}));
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

// Replaces Claude Code's settings file with `bytes`.
void writeBytes(const std::string& bytes) {
    createFolder(platform::Paths::claudeDir());
    refuseReadOnly(settingsPath());
    AtomicFile::write(settingsPath(), bytes);
}

// Deletes those of `ours` that exist; throws Leftovers naming the ones that stay.
void deleteOurs(std::initializer_list<fs::path> ours, Removal done) {
    std::string left;
    for (const fs::path& path : ours) {
        std::error_code ec;
        fs::remove(path, ec);
        if (ec)
            left += (left.empty() ? "" : ", ") + platform::Paths::shown(path) + " (" +
                    ec.message() + ")";
    }
    if (!left.empty()) throw Leftovers(done, left);
}

// The text install and remove write for `settings`: pretty-printed with sorted keys.
std::string settingsText(const json& settings) {
    return ExactJson::dump(settings, true) + "\n";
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

// Claude Code's settings with its bytes; no bytes when there is no file.
struct SettingsFile {
    json value = json::object();
    std::optional<std::string> bytes;
};

SettingsFile readSettingsFile() {
    const fs::path path = settingsPath();
    SettingsFile file;
    std::error_code ec;
    if (fs::symlink_status(path, ec).type() == fs::file_type::not_found) return file;
    file.bytes = AtomicFile::readOrThrow(path);
    if (file.bytes->empty()) return file;
    file.value = ExactJson::parse(*file.bytes, path.string());
    if (!file.value.is_object())
        throw std::runtime_error(platform::fill(
            platform::translate("Couldn't read %s: the file isn't in the correct format"),
            {path.string()}));
    return file;
}

bool statusLineIsOurs(const json& settings) {
    auto text = commandOf(statusLineOf(settings));
    return text && isOurs(*text);
}

// `settings` with our status line in it, as install sets it.
json withOurStatusLine(json settings) {
    json statusLine = statusLineOf(settings);
    statusLine["type"] = "command";
    statusLine["command"] = command();
    if (!statusLine.contains("refreshInterval")) statusLine["refreshInterval"] = 60;
    settings["statusLine"] = statusLine;
    return settings;
}

// The backup's bytes when it is the settings from before install and `current` is exactly
// what install made of it: then writing the backup back undoes the install to the byte.
std::optional<std::string> exactOriginal(const std::string& current) {
    auto backup = AtomicFile::read(backupPath());
    if (!backup) return std::nullopt;
    try {
        json original = backup->empty() ? json::object() : ExactJson::parse(*backup, "backup");
        if (!original.is_object() || statusLineIsOurs(original)) return std::nullopt;
        if (settingsText(withOurStatusLine(original)) != current) return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return backup;
}

// Writes `bytes` to a new file beside `path` with permissions `mode` and renames it over
// `path` (a symbolic link there is replaced, not followed), so that a reader at any moment
// finds the old file or the new one.
void replaceFile(const fs::path& path, const std::string& bytes, mode_t mode) {
    std::string temp = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
    int fd = ::mkstemp(temp.data());
    if (fd < 0)
        fail(platform::translatable("Couldn't write %s: %s"), path,
             std::error_code(errno, std::generic_category()));
    int error = ::fchmod(fd, mode) == 0 ? 0 : errno;
    for (size_t done = 0; error == 0 && done < bytes.size();) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
            error = errno;
        else
            done += static_cast<size_t>(n);
    }
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temp.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temp.c_str());
        fail(platform::translatable("Couldn't write %s: %s"), path,
             std::error_code(error, std::generic_category()));
    }
}

// Deletes the temporary script files that runs killed before their rename left in ~/.claude:
// install's and refreshScript's (".quillmark-statusline.sh.*", "quillmark-statusline.sh.new").
void deleteStaleScriptTemps() {
    const std::string prefix = "." + std::string(scriptName) + ".";
    const std::string refreshTemp = std::string(scriptName) + ".new";
    std::error_code ec;
    for (fs::directory_iterator it(platform::Paths::claudeDir(), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(prefix) && name != refreshTemp) continue;
        std::error_code ignored;
        if (it->symlink_status(ignored).type() == fs::file_type::directory) continue;
        fs::remove(it->path(), ignored);
    }
}

// The files an install changes, as they were before it, so that a failed install can put them
// back: restored unless `keep` is called.
class Rollback {
public:
    // Remembers `path` as it is now (only the first time it is named).
    void remember(const fs::path& path, mode_t mode = 0644) {
        for (const auto& saved : saved_)
            if (saved.path == path) return;
        Saved saved{path, AtomicFile::read(path), present(path), mode};
        struct stat st {};
        if (saved.bytes && ::stat(path.c_str(), &st) == 0) saved.mode = st.st_mode & 07777;
        saved_.push_back(std::move(saved));
    }
    void keep() { saved_.clear(); }
    ~Rollback() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            try {
                if (it->bytes) {
                    replaceFile(it->path, *it->bytes, it->mode);
                } else if (!it->existed) {
                    std::error_code ignored;
                    fs::remove(it->path, ignored);
                }
            } catch (const std::exception&) {
            }
        }
    }

private:
    struct Saved {
        fs::path path;
        std::optional<std::string> bytes;  // nothing when absent or not a readable file
        bool existed = false;
        mode_t mode = 0644;
    };
    std::vector<Saved> saved_;
};

// Characters the shell takes literally in a word.
bool plainForShell(std::string_view text) {
    for (char c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') ||
                           std::string_view("/._-+,:@%=").find(c) != std::string_view::npos;
        if (!plain) return false;
    }
    return !text.empty();
}

}  // namespace

std::string command() {
    std::string path = platform::Paths::shown(scriptPath());
    // "~/…" stays unquoted for the shell to expand; anything unusual is quoted whole.
    if (plainForShell(path.starts_with("~/") ? std::string_view(path).substr(2) : path))
        return path;
    const std::string absolute = scriptPath().string();
    std::string quoted = "'";
    for (char c : absolute) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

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
    const fs::path folder = fs::read_symlink("/proc/self/exe", ec).parent_path();
    fs::path beside = folder / scriptName;
    if (ec || fs::exists(beside, ec)) return beside;
    return (folder / BRIMWELL_HELPERS_FROM_PROGRAM / scriptName).lexically_normal();
}

json readSettings() {
    return readSettingsFile().value;
}

State state() {
    json settings;
    try {
        settings = readSettings();
    } catch (const std::exception&) {
        return State::unreadable();
    }
    auto text = commandOf(statusLineOf(settings));
    State state = !text ? State::none() : isOurs(*text) ? State::installed() : State::other(*text);
    state.managed = managedOverride();
    return state;
}

bool managedOverride() {
    const auto bytes = AtomicFile::read(platform::Paths::managedSettingsFile());
    if (!bytes) return false;
    json managed;
    try {
        managed = ExactJson::parse(*bytes, "managed settings");
    } catch (const std::exception&) {
        return false;
    }
    if (!managed.is_object()) return false;
    auto text = commandOf(statusLineOf(managed));
    return text && !isOurs(*text);
}

void install() {
    const SettingsFile current = readSettingsFile();
    // Refused before anything is touched: no script, saved status line or backup is left for a
    // later remove to act on.
    if (current.bytes) refuseReadOnly(settingsPath());
    const json& settings = current.value;
    const bool reinstall = statusLineIsOurs(settings);
    createFolder(platform::Paths::quillmarkDir());
    const std::string script = AtomicFile::readOrThrow(bundledScriptPath());

    Rollback rollback;
    // Written beside the old one and renamed over it: Claude Code finds the old script or the
    // new one at every moment, never none.
    rollback.remember(scriptPath(), 0755);
    replaceFile(scriptPath(), script, 0755);
    deleteStaleScriptTemps();

    // A first install saves whatever status line the user had (someone else's command, or a
    // value without a usable command, even one that is not an object) whole, so that removing
    // ours gives the settings back exactly; a foreign command is also saved as text: the script
    // runs it. Saved files that don't belong to this status line (left by an earlier cycle) go.
    // A re-install keeps what the first one saved.
    if (!reinstall) {
        rollback.remember(previousPath());
        rollback.remember(previousSettingsPath());
        auto existing = settings.find("statusLine");
        auto previous = existing != settings.end() ? commandOf(*existing) : std::nullopt;
        if (previous) {
            AtomicFile::write(previousPath(), *previous);
        } else {
            deleteIfPresent(previousPath());
        }
        if (existing != settings.end()) {
            AtomicFile::write(previousSettingsPath(), ExactJson::dump(*existing, false));
        } else {
            deleteIfPresent(previousSettingsPath());
        }
    }

    rollback.remember(createdMarkerPath());
    if (!current.bytes) {
        AtomicFile::write(createdMarkerPath(), "");
    } else {
        if (!reinstall) deleteIfPresent(createdMarkerPath());  // left by an earlier cycle
        // The backup holds the settings from before install. A re-install over settings that
        // are still exactly what install made of the backup keeps it, so that remove can give
        // those bytes back; otherwise it is replaced with the settings as they are now.
        if (!(reinstall && exactOriginal(*current.bytes))) {
            rollback.remember(backupPath());
            struct stat st {};
            mode_t mode = ::stat(settingsPath().c_str(), &st) == 0 ? st.st_mode & 0777 : 0644;
            deleteIfPresent(backupPath());
            replaceFile(backupPath(), *current.bytes, mode);
        }
    }

    writeBytes(settingsText(withOurStatusLine(settings)));
    rollback.keep();
}

void refreshScript() {
    if (state().kind != State::Kind::installed) return;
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

Removal remove() {
    const SettingsFile current = readSettingsFile();
    json settings = current.value;
    const std::initializer_list<fs::path> ours = {previousPath(), previousSettingsPath(),
                                                  createdMarkerPath(), scriptPath()};

    if (!statusLineIsOurs(settings)) {
        // The user (or Claude Code's own status-line command) set another status line since,
        // or none: it stays. What we saved is stale and goes; the backup stays for the user.
        bool leftovers = false;
        for (const fs::path& path : ours) leftovers = present(path) || leftovers;
        const Removal done = leftovers ? Removal::leftAlone : Removal::nothing;
        deleteOurs(ours, done);
        return done;
    }

    auto original = current.bytes ? exactOriginal(*current.bytes) : std::nullopt;
    if (original) {
        writeBytes(*original);
    } else {
        if (auto saved = savedStatusLine()) {
            settings["statusLine"] = *saved;
        } else if (auto text = savedCommand()) {
            json statusLine = statusLineOf(settings);
            statusLine["command"] = *text;
            settings["statusLine"] = statusLine;
        } else {
            settings.erase("statusLine");
        }
        if (settings.empty() && present(createdMarkerPath())) {
            deleteIfPresent(settingsPath());  // else our status line would stay
        } else {
            writeBytes(settingsText(settings));
        }
    }

    deleteOurs(ours, Removal::removed);
    return Removal::removed;
}

}  // namespace brimwell::statusline::StatusLineSetup
