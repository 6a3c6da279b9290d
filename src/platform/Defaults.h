#pragma once

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/MainLoop.h"
#include "platform/Observers.h"
#include "platform/Subscription.h"

namespace brimwell::platform {

// The user's settings: one JSON object in a file (normally ~/.config/brimwell/settings.json).
// Values keep their JSON kind, and the typed look-ups convert the way desktop preference stores
// traditionally do, so "a stored value that is not a Boolean" keeps its meaning.
//
// Main thread only. Every write notifies the observers at once; with a main loop attached, the
// file is also watched, and a change made by another process notifies them too.
//
// The settings never lose what the user set: a write never writes over a change it has not
// seen (the file, when it changed on disk, is read again first, and only the keys changed here
// go on top of it), a file that exists but cannot be read is never written over (the settings
// live in memory until it can be read again), a malformed one, or one larger than `mostBytes`,
// is set aside before the first write replaces it, and a read-only one is left as it is.
class Defaults {
public:
    // No settings file of ours comes near this.
    static constexpr size_t mostBytes = 1u << 20;

    explicit Defaults(std::filesystem::path file);
    ~Defaults();
    Defaults(const Defaults&) = delete;
    Defaults& operator=(const Defaults&) = delete;

    const std::filesystem::path& file() const { return file_; }

    // The stored value, or nothing when the key is absent.
    std::optional<nlohmann::json> object(std::string_view key) const;
    // false when absent. Numbers are true when not zero; texts when they start (after blanks,
    // a sign and zeros) with Y, y, T, t or a digit 1-9.
    bool boolean(std::string_view key) const;
    // 0 when absent or not convertible. Booleans give 1 or 0; texts their leading number.
    double number(std::string_view key) const;
    // Nothing when absent. A stored number gives its decimal text, a Boolean "1" or "0".
    std::optional<std::string> text(std::string_view key) const;

    // Stores a value (or removes the key) and writes the file atomically, over what the file
    // holds now. A write that fails is kept in memory and retried with the next one; observers
    // are told either way.
    void set(std::string_view key, nlohmann::json value);
    void remove(std::string_view key);

    // Why the file exists but cannot be read ("Permission denied"); nothing when it can, or
    // when there is none. While there is a reason, writes stay in memory.
    const std::optional<std::string>& readProblem() const { return readProblem_; }
    // Why the last write could not be saved ("the file is read-only"); nothing once one was.
    const std::optional<std::string>& saveProblem() const { return saveProblem_; }

    // `changed` runs after every write and after every outside change to the file.
    Subscription observe(std::function<void()> changed);

    // Watches the file (with inotify) for changes made by other processes: edits in place,
    // a file saved by renaming another over it, the file or its folder coming and going, its
    // permissions, and the file a link leads to. Where the system gives no watch, the file is
    // looked at about once a second instead.
    void watch(MainLoop& loop);

    // Re-reads the file if it changed on disk since it was last read or written; notifies the
    // observers when its contents changed. Returns whether they did.
    bool reloadIfChanged();

private:
    struct Stamp {
        int error = ENOENT;  // of looking the file up; 0 when it exists
        long long inode = 0, size = 0, mtimeNs = 0, ctimeNs = 0;
        bool operator==(const Stamp&) const = default;
    };
    Stamp stamp() const;
    void load();
    void change(std::string_view key, std::optional<nlohmann::json> value);
    void save();
    std::optional<std::string> trySave();
    void keepWatching();
    bool arm();
    void readEvents();

    std::filesystem::path file_;
    nlohmann::json values_ = nlohmann::json::object();
    // The keys changed here and not written yet (absent: removed), laid over what is read.
    std::map<std::string, std::optional<nlohmann::json>, std::less<>> unsaved_;
    Stamp stamp_;
    bool malformed_ = false;  // the file on disk could not be read as an object
    std::optional<std::string> readProblem_;
    std::optional<std::string> saveProblem_;
    Observers observers_;

    MainLoop* loop_ = nullptr;
    int inotify_ = -1;
    int fileWatch_ = -1;    // the file, where a link leads
    int folderWatch_ = -1;  // its folder, or the nearest folder above while it is missing
    bool folderThere_ = false;
    std::unique_ptr<MainLoop::Watch> events_;
    std::unique_ptr<MainLoop::Timer> watchTimer_;  // where inotify cannot watch
};

}  // namespace brimwell::platform
