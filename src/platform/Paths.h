#pragma once

#include <filesystem>

// Every location the program uses, derived from HOME and the XDG variables each time it is
// asked for, so a test (or a user) can redirect them through the environment.
namespace brimwell::platform::Paths {

std::filesystem::path home();
std::filesystem::path claudeDir();      // ~/.claude
std::filesystem::path projectsDir();    // ~/.claude/projects
std::filesystem::path quillmarkDir();   // ~/.claude/quillmark
std::filesystem::path configHome();     // $XDG_CONFIG_HOME, else ~/.config
std::filesystem::path configDir();      // <configHome>/brimwell
std::filesystem::path settingsFile();   // <configDir>/settings.json
std::filesystem::path autostartFile();  // <configHome>/autostart/brimwell.desktop
std::filesystem::path cacheHome();      // $XDG_CACHE_HOME, else ~/.cache
std::filesystem::path runtimeDir();     // $XDG_RUNTIME_DIR, else <cacheHome>/brimwell
std::filesystem::path stateHome();      // $XDG_STATE_HOME, else ~/.local/state
std::filesystem::path stateDir();       // <stateHome>/brimwell

}  // namespace brimwell::platform::Paths
