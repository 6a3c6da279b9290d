#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

// Installs, refreshes and removes Brimwell's status-line script as Claude Code's status line,
// keeping what it needs to undo the change exactly: the user's previous status line (as the
// whole setting and as the bare command), a backup of the settings file, and a marker when the
// settings file did not exist before. Every path lies in Claude Code's folder in use
// (Paths::claudeDir), looked up when it is used. Operations that throw do so with
// std::runtime_error carrying a description a person can read.
namespace brimwell::statusline::StatusLineSetup {

// A status-line command containing this text runs our script.
inline constexpr const char* scriptName = "quillmark-statusline.sh";

// The command put into Claude Code's settings: the script's path, with "~" for the home folder
// (left for the shell to expand), quoted for the shell when it needs to be.
std::string command();

struct State {
    enum class Kind { installed, other, none, unreadable };
    Kind kind = Kind::none;
    std::string command;  // the foreign command, for `other` only
    // Claude Code's managed settings set a status line of their own, which wins over the
    // user's settings: whatever `kind` says, our script never runs.
    bool managed = false;

    static State installed() { return {Kind::installed, {}, false}; }
    static State other(std::string text) { return {Kind::other, std::move(text), false}; }
    static State none() { return {Kind::none, {}, false}; }
    static State unreadable() { return {Kind::unreadable, {}, false}; }

    bool operator==(const State&) const = default;
};

// What `remove` did.
enum class Removal {
    removed,    // our status line was replaced by the previous one (or dropped)
    leftAlone,  // the status line is someone else's now: left as it is, our stale files deleted
    nothing,    // nothing of ours was installed: nothing written, nothing deleted
};

// What `remove` throws when it did its work on the settings but could not delete some of its
// own files: what it did, and what is left, "PATH (reason)" for each, comma-separated, with
// paths as people write them ("~/.claude/quillmark-statusline.sh (Permission denied)").
class Leftovers : public std::runtime_error {
public:
    Leftovers(Removal done, const std::string& left)
        : std::runtime_error("Couldn't delete " + left), done_(done), left_(left) {}
    Removal done() const { return done_; }
    const std::string& left() const { return left_; }

private:
    Removal done_;
    std::string left_;
};

// In Claude Code's folder (~/.claude unless another one is in use):
std::filesystem::path settingsPath();          // settings.json
std::filesystem::path scriptPath();            // quillmark-statusline.sh
std::filesystem::path previousPath();          // quillmark/previous-statusline
std::filesystem::path previousSettingsPath();  // quillmark/previous-statusline.json
std::filesystem::path createdMarkerPath();     // quillmark/created-settings
std::filesystem::path backupPath();            // settings.json.before-quillmark
// The script that the installer copies: beside the running program in the build tree, else in
// the installed program's helper folder (bin/../libexec/brimwell).
std::filesystem::path bundledScriptPath();

// Claude Code's settings as a JSON object; an empty object when there is no file or it is
// empty. Throws when the file cannot be read, is not JSON or holds something else than an object.
nlohmann::json readSettings();

// What Claude Code's status line is now; never throws.
State state();

// Whether Claude Code's managed settings (Paths::managedSettingsFile) set a status-line command
// other than ours. Managed settings that are missing or cannot be read set none.
bool managedOverride();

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
// Throws std::runtime_error when the settings cannot be read or written, and Leftovers when a
// file of ours could not be deleted (after the settings were dealt with and every other file
// was deleted).
Removal remove();

}  // namespace brimwell::statusline::StatusLineSetup
