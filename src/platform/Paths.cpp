/*
 * Works out every location from HOME, the XDG variables and a few others on each call, so changes
 * to the environment take effect immediately. The only state kept is the chosen Claude Code
 * folder, guarded by a mutex because the scan thread reads it while the settings may replace it.
 * tidy gives each folder one spelling, so that comparisons in logRoots and the "~" form in shown
 * agree whatever form a path arrived in. XDG variables count only when absolute; otherwise a
 * folder under home is used.
 */
#include "platform/Paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

namespace brimwell::platform::Paths {
namespace {

// An XDG variable counts only when it holds an absolute path, as the base-directory rules say.
std::filesystem::path xdg(const char* name, const char* fallbackUnderHome) {
    // A relative value such as "config" is ignored, giving ~/.config.
    if (const char* value = std::getenv(name); value && value[0] == '/') return value;
    return home() / fallbackUnderHome;
}

// Without "." and ".." steps and without a trailing "/", so that one folder has one spelling.
std::filesystem::path tidy(const std::filesystem::path& path) {
    std::filesystem::path normal = path.lexically_normal();
    // lexically_normal keeps a trailing "/" as an empty filename: "/a/b/" loses it here and
    // becomes "/a/b", while "/" has no relative part and stays as it is.
    if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
    return normal;
}

// The folder chosen for Claude Code; the scan thread reads it while the settings may change it.
std::mutex choiceMutex;
// Empty means no choice was made, and claudeDir falls back to defaultClaudeDir.
std::optional<std::filesystem::path> choice;

}  // namespace

std::filesystem::path home() {
    if (const char* value = std::getenv("HOME"); value && value[0] != '\0') return value;
    // Used when HOME is unset or empty; "/" only if the password database has no entry either.
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/";
}

void chooseClaudeDir(std::optional<std::filesystem::path> folder) {
    // Tidied before taking the lock, so the lock is held only for the assignment.
    if (folder) folder = tidy(*folder);
    const std::lock_guard lock(choiceMutex);
    choice = std::move(folder);
}

std::filesystem::path defaultClaudeDir() {
    // Claude Code takes the variable as it is; a relative one is relative to where it runs.
    if (const char* value = std::getenv("CLAUDE_CONFIG_DIR"); value && value[0] != '\0') {
        std::error_code ec;
        const std::filesystem::path absolute = std::filesystem::absolute(value, ec);
        // absolute() resolves against the current working directory; if that fails, the value is
        // kept as given.
        return tidy(ec ? std::filesystem::path(value) : absolute);
    }
    return home() / ".claude";
}

std::filesystem::path claudeDir() {
    {
        const std::lock_guard lock(choiceMutex);
        // The path is copied under the lock; the default is computed outside it, since it reads
        // only the environment.
        if (choice) return *choice;
    }
    return defaultClaudeDir();
}
std::filesystem::path projectsDir() {
    return claudeDir() / "projects";
}
std::filesystem::path quillmarkDir() {
    return claudeDir() / "quillmark";
}

std::vector<std::filesystem::path> logRoots() {
    std::vector<std::filesystem::path> roots{projectsDir()};
    const std::filesystem::path older = configHome() / "claude" / "projects";
    std::error_code ec;
    // The lexical test catches two spellings of one path; equivalent catches links to the same
    // folder. When either folder is missing, equivalent reports an error and false, so the older
    // folder is still listed.
    if (tidy(older) != tidy(roots.front()) &&
        !std::filesystem::equivalent(older, roots.front(), ec))
        roots.push_back(older);
    return roots;
}

std::optional<std::filesystem::path> claudeDirFrom(std::string_view text) {
    // Only "~" and "~/" are expanded; "~name" and relative text give nothing.
    if (text == "~") return home();
    if (text.starts_with("~/")) return tidy(home() / text.substr(2));
    if (text.starts_with('/')) return tidy(text);
    return std::nullopt;
}

std::filesystem::path managedSettingsFile() {
    if (const char* value = std::getenv("BRIMWELL_MANAGED_SETTINGS"); value && value[0] != '\0')
        return value;
    return "/etc/claude-code/managed-settings.json";
}

std::filesystem::path configHome() {
    return xdg("XDG_CONFIG_HOME", ".config");
}
std::filesystem::path configDir() {
    return configHome() / "brimwell";
}
std::filesystem::path settingsFile() {
    return configDir() / "settings.json";
}
std::filesystem::path autostartFile() {
    return configHome() / "autostart" / "brimwell.desktop";
}
std::filesystem::path cacheHome() {
    return xdg("XDG_CACHE_HOME", ".cache");
}

std::filesystem::path runtimeDir() {
    if (const char* value = std::getenv("XDG_RUNTIME_DIR"); value && value[0] == '/') return value;
    return cacheHome() / "brimwell";
}

std::filesystem::path stateHome() {
    return xdg("XDG_STATE_HOME", ".local/state");
}
std::filesystem::path stateDir() {
    return stateHome() / "brimwell";
}

std::filesystem::path dataHome() {
    return xdg("XDG_DATA_HOME", ".local/share");
}
std::filesystem::path dataDir() {
    return dataHome() / "brimwell";
}
std::filesystem::path historyFile() {
    return dataDir() / "history.sqlite";
}

std::string shown(const std::filesystem::path& path) {
    const std::filesystem::path base = tidy(home());
    const std::filesystem::path relative = tidy(path).lexically_relative(base);
    // With HOME=/home/u, "/home/u/.claude" becomes "~/.claude", "/home/u" becomes "~", and "/etc"
    // (relative "../../etc") stays "/etc". A home of "/" is skipped because every path would lie
    // inside it.
    if (base == "/" || relative.empty() || *relative.begin() == "..") return tidy(path).string();
    return relative == "." ? "~" : "~/" + relative.string();
}

}  // namespace brimwell::platform::Paths
