#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Every location the program uses, derived from HOME and the XDG variables each time it is
// asked for, so a test (or a user) can redirect them through the environment.
namespace brimwell::platform::Paths {

std::filesystem::path home();

// Claude Code's folder: the one chosen (the setting "claude.dir", or --claude-dir on the command
// line), else $CLAUDE_CONFIG_DIR, else ~/.claude. Its logs, settings.json, the status-line script
// and quillmark/ all live there. The choice holds for the whole process; any thread may read it.
void chooseClaudeDir(std::optional<std::filesystem::path> folder);
std::filesystem::path defaultClaudeDir();  // $CLAUDE_CONFIG_DIR, else ~/.claude
std::filesystem::path claudeDir();         // the chosen folder, else defaultClaudeDir()
std::filesystem::path projectsDir();       // <claudeDir>/projects
std::filesystem::path quillmarkDir();      // <claudeDir>/quillmark
// The folders whose session logs count: <claudeDir>/projects and, when it is another folder,
// <configHome>/claude/projects, where some versions of Claude Code kept their logs. A folder
// that does not exist simply holds no logs.
std::vector<std::filesystem::path> logRoots();
// The folder that `text` names for Claude Code: an absolute path, or one starting with "~"
// for the home folder; nothing for empty or relative text.
std::optional<std::filesystem::path> claudeDirFrom(std::string_view text);
// Claude Code's managed settings, which override the user's: /etc/claude-code/
// managed-settings.json, or the file $BRIMWELL_MANAGED_SETTINGS names (tests use it).
std::filesystem::path managedSettingsFile();

std::filesystem::path configHome();     // $XDG_CONFIG_HOME, else ~/.config
std::filesystem::path configDir();      // <configHome>/brimwell
std::filesystem::path settingsFile();   // <configDir>/settings.json
std::filesystem::path autostartFile();  // <configHome>/autostart/brimwell.desktop
std::filesystem::path cacheHome();      // $XDG_CACHE_HOME, else ~/.cache
std::filesystem::path runtimeDir();     // $XDG_RUNTIME_DIR, else <cacheHome>/brimwell
std::filesystem::path stateHome();      // $XDG_STATE_HOME, else ~/.local/state
std::filesystem::path stateDir();       // <stateHome>/brimwell
std::filesystem::path dataHome();       // $XDG_DATA_HOME, else ~/.local/share
std::filesystem::path dataDir();        // <dataHome>/brimwell
std::filesystem::path historyFile();    // <dataDir>/history.sqlite: every reply ever counted

// `path` as people write it: "~" for the home folder when it lies inside it.
std::string shown(const std::filesystem::path& path);

}  // namespace brimwell::platform::Paths
