#pragma once

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

// Installs, refreshes and removes Brimwell's status-line script as Claude Code's status line,
// keeping what it needs to undo the change exactly: the user's previous status line (as the
// whole setting and as the bare command), a backup of the settings file, and a marker when the
// settings file did not exist before. Every path derives from HOME when it is used. Operations
// that throw do so with std::runtime_error carrying a description a person can read.
namespace brimwell::statusline::StatusLineSetup {

// The command put into Claude Code's settings, with "~" left for the shell to expand.
inline constexpr const char* command = "~/.claude/quillmark-statusline.sh";
// A status-line command containing this text runs our script.
inline constexpr const char* scriptName = "quillmark-statusline.sh";

struct State {
    enum class Kind { installed, other, none, unreadable };
    Kind kind = Kind::none;
    std::string command;  // the foreign command, for `other` only

    static State installed() { return {Kind::installed, {}}; }
    static State other(std::string text) { return {Kind::other, std::move(text)}; }
    static State none() { return {Kind::none, {}}; }
    static State unreadable() { return {Kind::unreadable, {}}; }

    bool operator==(const State&) const = default;
};

// What `remove` did.
enum class Removal {
    removed,    // our status line was replaced by the previous one (or dropped)
    leftAlone,  // the status line is someone else's now: left as it is, our stale files deleted
    nothing,    // nothing of ours was installed: nothing written, nothing deleted
};

std::filesystem::path settingsPath();          // ~/.claude/settings.json
std::filesystem::path scriptPath();            // ~/.claude/quillmark-statusline.sh
std::filesystem::path previousPath();          // ~/.claude/quillmark/previous-statusline
std::filesystem::path previousSettingsPath();  // ~/.claude/quillmark/previous-statusline.json
std::filesystem::path createdMarkerPath();     // ~/.claude/quillmark/created-settings
std::filesystem::path backupPath();            // ~/.claude/settings.json.before-quillmark
// The script that the installer copies: the file beside the running program.
std::filesystem::path bundledScriptPath();

// Claude Code's settings as a JSON object; an empty object when there is no file or it is
// empty. Throws when the file cannot be read, is not JSON or holds something else than an object.
nlohmann::json readSettings();

// What Claude Code's status line is now; never throws.
State state();

// Makes our script Claude Code's status line, saving the previous one. Settings that cannot be
// read, or that are read-only, are refused before anything is changed. The script is replaced in
// one step (written beside it, then renamed over it), and temporary script files that killed
// runs left behind are deleted. The settings are written last, so Claude Code's configuration
// changes only when everything else went through; when a step fails, the files this install
// changed (script, saved status line, marker, backup) are put back as they were before it.
void install();

// Brings an installed script up to date with the bundled one, in one atomic replacement.
// Silent: any failure leaves the installed script as it was.
void refreshScript();

// While the status line is ours: when settings.json is still exactly what install made of the
// backup, writes the backup's bytes back; otherwise puts the previous status line back (or
// removes the setting, or the settings file that install created). Then deletes the undo files
// and the script. While it is not ours (the user set another one since), the settings are left
// as they are and only our stale files go; with nothing of ours there, nothing is touched.
// Throws only when the settings cannot be read or written.
Removal remove();

}  // namespace brimwell::statusline::StatusLineSetup
