#include "usage/Store.h"

#include <chrono>

#include "platform/Calendar.h"
#include "platform/Locale.h"
#include "platform/Paths.h"
#include "usage/LogAccess.h"

namespace brimwell::usage {
namespace {

// A change is scanned this long after it, so that the lines written with it are read together;
// and changes are scanned at most about once in this interval, so that a busy session costs
// little while a change still shows within half a second (the interval, a scan and a tick).
// Both in seconds.
constexpr double kSettle = 0.2;
constexpr double kChangeInterval = 0.4;
// While watches cover the tree, every 30th firing of the 20-second timer (every ten minutes)
// looks at the whole tree.
constexpr int kTicksPerLook = 30;

}  // namespace

// What one scan hands to the main thread.
struct Store::Published {
    std::optional<RecList> recs;  // only when the scan added records or raised counts
    int64_t fileCount = 0;
    std::optional<limits::Limits> limits;      // the limits file's
    bool looked = false;                       // whether the scan looked at the whole tree
    std::optional<std::string> logProblem;     // and what keeps logs from being counted
    std::optional<std::string> historyNotice;  // something new went wrong with the history
};

double Store::systemClock() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

Store::Store(platform::MainLoop& loop, platform::Defaults& defaults, Clock clock,
             std::vector<std::filesystem::path> roots, std::filesystem::path history, History use)
    : loop_(loop),
      defaults_(defaults),
      clock_(std::move(clock)),
      followsClaudeDir_(roots.empty()),
      roots_(followsClaudeDir_ ? platform::Paths::logRoots() : std::move(roots)),
      scanner_(std::in_place, roots_),
      historyFile_(std::move(history)),
      historyUse_(use),
      q_("brimwell.scan") {
    limits_ = limits::Limits::load();  // the own limit waits for the first scan
    scan();
    defaultsObserver_ = defaults_.observe([this] { defaultsChanged(); });
    timer_ = loop_.repeat(20.0, 5.0, [this] { queue(Look::timer); });
}

Store::~Store() = default;

void Store::scan() {
    queue(Look::everything);
}

void Store::queue(Look look, std::optional<std::vector<std::filesystem::path>> fresh) {
    q_.async([this, look, alive = std::weak_ptr<bool>(alive_), fresh = std::move(fresh)] {
        bool whole = look == Look::everything || fresh;
        std::vector<std::string> changed;
        if (look == Look::changes) {
            std::lock_guard lock(changes_.mutex);
            changed.swap(changes_.folders);
            whole = std::exchange(changes_.anywhere, false);
            changes_.queued = false;  // this scan sees every change made until now
            // The limits file is read by every scan anyway.
            std::erase(changed, limits::Limits::path().parent_path().string());
        } else if (look == Look::timer) {
            // While the watches cover the tree, they tell of every change: the timer looks only
            // now and then, for what they could miss.
            whole = !watcher_ || !watcher_->complete() || ++ticksUnlooked_ >= kTicksPerLook;
            // A watcher whose thread failed (so this scan looks at the whole tree) is replaced.
            if (watcher_ && watcher_->failed()) watch(alive);
        }
        bool restored = false;
        if (fresh) {
            saveHistory();
            scanner_.emplace(*fresh);
            if (historyTaken_) restored = restoreHistory();
        }
        if (!std::exchange(historyTaken_, true)) restored = restoreHistory();
        Scanner::Outcome outcome{.fileCount = scanner_->fileCount()};
        if (whole) {
            outcome = scanner_->scan();
            ticksUnlooked_ = 0;
        } else if (!changed.empty()) {
            outcome = scanner_->scan(changed);
        }
        if (watcher_ && (whole || scanner_->folderChanges() != watchedChanges_)) {
            watchedChanges_ = scanner_->folderChanges();
            watcher_->watch(followed());
        }
        Published result;
        // Started over, the records are new even when there are fewer (or none). A copy shares
        // the record storage.
        if (fresh || restored || outcome.added != 0 || outcome.raised != 0)
            result.recs = scanner_->all();
        result.fileCount = outcome.fileCount;
        result.limits = limits::Limits::load();
        if (whole) {
            result.looked = true;
            result.logProblem = LogAccess::problem(
                followsClaudeDir_ ? std::optional(platform::Paths::claudeDir()) : std::nullopt,
                scanner_->roots(), scanner_->unreadable());
        }
        if (ledger_) result.historyNotice = ledger_->takeNotice();
        loop_.post([this, alive, result = std::move(result)]() mutable {
            if (!alive.expired()) publish(std::move(result));
        });
        // Written once the numbers are out: a start that finds much to read shows it first.
        saveHistory();
    });
}

bool Store::restoreHistory() {
    Ledger::Contents contents;
    bool kept = false;
    if (historyUse_ == History::read) {
        contents = Ledger::read(historyFile_);
    } else {
        if (!ledger_) ledger_ = std::make_unique<Ledger>(historyFile_);
        kept = ledger_->open(contents);
    }
    const bool restored = !contents.replies.empty();
    scanner_->restore(std::move(contents.replies), contents.files);
    scanner_->keepChanges(kept);
    return restored;
}

void Store::saveHistory() {
    if (!ledger_) return;
    Scanner::Changes changes = scanner_->takeChanges();
    if (!unsaved_.empty()) {
        // A failed write's changes go first: later counts of the same reply are as large.
        changes.replies.insert(changes.replies.begin(), unsaved_.replies.begin(),
                               unsaved_.replies.end());
        changes.files.insert(changes.files.begin(), unsaved_.files.begin(), unsaved_.files.end());
        changes.gone.insert(changes.gone.begin(), unsaved_.gone.begin(), unsaved_.gone.end());
        unsaved_ = {};
    }
    Ledger::Written written = ledger_->write(changes);
    // The new file set in place of an unusable one gets everything counted, the old file's
    // replies included: they are all held here.
    if (written == Ledger::Written::setAside) written = ledger_->write(scanner_->everything());
    if (written == Ledger::Written::failed) unsaved_ = std::move(changes);
    if (!ledger_->usable()) {
        // No history can be kept this run: nothing is gathered for it any more.
        scanner_->keepChanges(false);
        unsaved_ = {};
    }
}

void Store::follow() {
    q_.async([this, alive = std::weak_ptr<bool>(alive_)] {
        if (!watcher_) watch(alive);
    });
}

void Store::watch(const std::weak_ptr<bool>& alive) {
    // Called on the watcher's thread, which only hands the main thread a request: it never
    // queues work itself, for the store may be going away.
    auto changed = [this, alive](std::vector<std::string> folders, bool anywhere) {
        {
            std::lock_guard lock(changes_.mutex);
            changes_.folders.insert(changes_.folders.end(), folders.begin(), folders.end());
            changes_.anywhere = changes_.anywhere || anywhere;
            if (std::exchange(changes_.queued, true)) return;
        }
        loop_.post([this, alive] {
            if (!alive.expired()) queue(Look::changes);
        });
    };
    watcher_.reset();  // a failed one's thread has ended: this only frees it
    watcher_ = std::make_unique<FolderWatcher>(std::move(changed), kSettle, kChangeInterval);
    watchedChanges_ = scanner_->folderChanges();
    watcher_->watch(followed());
}

std::vector<std::string> Store::followed() const {
    std::vector<std::string> folders = scanner_->folders();
    // The roots too, for when they do not exist yet.
    for (const auto& root : scanner_->roots()) folders.push_back(root.string());
    folders.push_back(limits::Limits::path().parent_path().string());
    return folders;
}

template <class T>
void Store::assign(T& field, T value) {
    observers_.notify();
    field = std::move(value);
}

void Store::publish(Published result) {
    if (result.recs) assign(recs_, std::move(*result.recs));
    if (fileCount_ != result.fileCount) assign(fileCount_, result.fileCount);
    std::optional<limits::Limits> effective = result.limits ? result.limits : ownLimit();
    if (effective != limits_) assign(limits_, std::move(effective));
    if (result.looked && result.logProblem != logProblem_)
        assign(logProblem_, std::move(result.logProblem));
    if (result.historyNotice) assign(historyNotice_, std::move(result.historyNotice));
    assign(updated_, std::optional<double>(clock_()));
}

void Store::defaultsChanged() {
    if (followsClaudeDir_) {
        if (auto roots = platform::Paths::logRoots(); roots != roots_) {
            roots_ = roots;
            queue(Look::everything, std::move(roots));
        }
    }
    std::string key = OwnLimit::signature(defaults_);
    if (key == lastOwnKey_) return;
    lastOwnKey_ = std::move(key);
    std::optional<limits::Limits> effective = limits::Limits::load();
    if (!effective) effective = ownLimit();
    if (effective != limits_) assign(limits_, std::move(effective));
}

void Store::dismissHistoryNotice() {
    if (historyNotice_) assign(historyNotice_, std::optional<std::string>());
}

platform::Subscription Store::observe(std::function<void()> willChange) {
    return observers_.add(std::move(willChange));
}

double Store::startOfToday() const {
    return platform::Calendar(platform::Locale::current()).startOfDay(clock_());
}

Totals Store::totals(std::optional<double> since) const {
    return Aggregates::totals(recs_, since);
}

Totals Store::today() const {
    return totals(startOfToday());
}

std::vector<std::pair<std::string, int64_t>> Store::byModel(double since) const {
    return Aggregates::byModel(recs_, since);
}

std::vector<Store::Day> Store::lastDays(int n) const {
    return Aggregates::lastDays(recs_, n, platform::Calendar(platform::Locale::current()),
                                clock_());
}

std::optional<limits::Limits> Store::ownLimit(double now) const {
    return OwnLimit::measure(recs_, defaults_, platform::Locale::current(), now, &ownSum_);
}

}  // namespace brimwell::usage
