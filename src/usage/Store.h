#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "limits/Limits.h"
#include "platform/Defaults.h"
#include "platform/MainLoop.h"
#include "platform/Observers.h"
#include "platform/Paths.h"
#include "platform/SerialQueue.h"
#include "platform/Subscription.h"
#include "usage/Aggregates.h"
#include "usage/FolderWatcher.h"
#include "usage/Ledger.h"
#include "usage/OwnLimit.h"
#include "usage/RecList.h"
#include "usage/Scanner.h"
#include "usage/Totals.h"

namespace brimwell::usage {

// The one source of usage data: it scans Claude Code's session logs on its own thread every 20
// seconds (and when asked, and, once it follows them, soon after the logs or the limits file
// change), keeps the plan limits in force, and publishes five observable properties on the
// main thread. Observers hear the change signal just before each assignment.
//
// Main thread only, except `scan`, which may be called from any thread.
class Store {
public:
    using Clock = std::function<double()>;  // seconds since 1970
    using Day = Aggregates::Day;

    static double systemClock();

    // Loads the limits file, requests the first scan, follows settings changes and starts the
    // scan timer. `roots` are the log folders; without them, those of Claude Code's folder in use
    // (Paths::logRoots), followed when the settings change: a new folder is counted afresh,
    // beside the history. `history` is the ledger's file (Ledger): the first scan takes up what
    // it holds and reads only what the logs gained since, and, when `use` is `kept`, every scan
    // writes what it changed there once it has published. A store that only `read`s it leaves
    // the file to the one that keeps it (the tray), as the commands do.
    enum class History { kept, read };
    Store(platform::MainLoop& loop, platform::Defaults& defaults, Clock clock = systemClock,
          std::vector<std::filesystem::path> roots = {},
          std::filesystem::path history = platform::Paths::historyFile(),
          History use = History::kept);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Queues one scan behind any scan already queued; returns at once.
    void scan();

    // From now on, watches the log folders (new ones as they appear) and the limits file's
    // folder, and scans a fraction of a second after they change, at most a few times a second;
    // the timer's scans go on for what the watches miss. A watcher that fails is replaced at the
    // timer's next firing, whose scan looks at the whole tree.
    void follow();

    const RecList& recs() const { return recs_; }
    const std::optional<double>& updated() const { return updated_; }
    int64_t fileCount() const { return fileCount_; }
    const std::optional<limits::Limits>& limits() const { return limits_; }
    const std::vector<std::filesystem::path>& roots() const { return roots_; }
    // What keeps Claude Code's logs from being counted (LogAccess::problem: Claude Code's
    // folder missing or unreadable, a log that cannot be read), as of the last scan of the
    // whole tree; nothing when all could be read.
    const std::optional<std::string>& logProblem() const { return logProblem_; }
    // What went wrong with the history (set aside and started again, or not saved), until
    // `dismissHistoryNotice`.
    const std::optional<std::string>& historyNotice() const { return historyNotice_; }
    void dismissHistoryNotice();

    // `willChange` runs before every assignment of an observable property, equal values included.
    platform::Subscription observe(std::function<void()> willChange);

    // Sums over `recs` in the user's current calendar and time zone.
    double startOfToday() const;
    Totals totals(std::optional<double> since) const;
    Totals today() const;
    std::vector<std::pair<std::string, int64_t>> byModel(double since) const;
    std::vector<Day> lastDays(int n) const;

    // The own limit from the settings, measured over `recs`; nothing when it is off.
    std::optional<limits::Limits> ownLimit(double now) const;
    std::optional<limits::Limits> ownLimit() const { return ownLimit(clock_()); }

private:
    struct Published;
    enum class Look { everything, changes, timer };  // what a scan looks at
    // Queues a scan of what `look` says; with `fresh` roots it first forgets everything counted
    // and starts over there.
    void queue(Look look, std::optional<std::vector<std::filesystem::path>> fresh = {});
    void publish(Published result);
    void defaultsChanged();
    std::vector<std::string> followed() const;  // the folders to watch; scan thread only
    // Starts a new watcher of the followed folders (replacing one that failed); scan thread only.
    void watch(const std::weak_ptr<bool>& alive);
    template <class T>
    void assign(T& field, T value);

    platform::MainLoop& loop_;
    platform::Defaults& defaults_;
    Clock clock_;
    bool followsClaudeDir_;
    std::vector<std::filesystem::path> roots_;

    RecList recs_;
    std::optional<double> updated_;
    int64_t fileCount_ = 0;
    std::optional<limits::Limits> limits_;
    std::optional<std::string> logProblem_;
    std::optional<std::string> historyNotice_;
    std::string lastOwnKey_;
    mutable OwnLimit::Memo ownSum_;  // lets each measurement of the own limit add only new records

    platform::Observers observers_;
    platform::Subscription defaultsObserver_;
    std::unique_ptr<platform::MainLoop::Timer> timer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // checked by posted results

    std::optional<Scanner> scanner_;  // scan thread only, like the four below
    std::filesystem::path historyFile_;
    History historyUse_;
    bool historyTaken_ = false;       // whether the first scan took up the history
    std::unique_ptr<Ledger> ledger_;  // from the first scan on, when the history is kept
    Scanner::Changes unsaved_;        // what a failed write left to write
    bool restoreHistory();            // whether it brought back replies
    void saveHistory();
    struct Changes {
        std::mutex mutex;
        std::vector<std::string> folders;     // changed since the last scan of changes
        bool anywhere = false;                // or anything may have changed
        bool queued = false;                  // a scan of changes is on its way
    } changes_;                               // from the watcher's thread to the scan thread
    std::unique_ptr<FolderWatcher> watcher_;  // scan thread only, like the two below
    uint64_t watchedChanges_ = 0;             // the scanner's folder changes at the last watch
    int ticksUnlooked_ = 0;                   // timer firings since a scan of the whole tree
    platform::SerialQueue q_;  // last: its thread stops before the scanner and watcher go
};

}  // namespace brimwell::usage
