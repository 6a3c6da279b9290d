#include "platform/Paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace brimwell::platform::Paths {
namespace {

// An XDG variable counts only when it holds an absolute path, as the base-directory rules say.
std::filesystem::path xdg(const char* name, const char* fallbackUnderHome) {
    if (const char* value = std::getenv(name); value && value[0] == '/') return value;
    return home() / fallbackUnderHome;
}

}  // namespace

std::filesystem::path home() {
    if (const char* value = std::getenv("HOME"); value && value[0] != '\0') return value;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/";
}

std::filesystem::path claudeDir() {
    return home() / ".claude";
}
std::filesystem::path projectsDir() {
    return claudeDir() / "projects";
}
std::filesystem::path quillmarkDir() {
    return claudeDir() / "quillmark";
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

}  // namespace brimwell::platform::Paths
