#include "usage/Store.h"

#include <chrono>

#include "platform/Calendar.h"
#include "platform/Locale.h"
#include "platform/Paths.h"

namespace brimwell::usage {
namespace {

// A change is scanned this long after it, so that the lines written with it are read together;
// and changes are scanned at most about once in this interval, so that a busy session costs
// little. Both in seconds.
constexpr double kSettle = 0.2;
constexpr double kChangeInterval = 1.0;

}  // namespace

// What one scan hands to the main thread.
struct Store::Published {
    std::optional<RecList> recs;  // only when the scan added records
    int64_t fileCount = 0;
    std::optional<limits::Limits> limits;  // the limits file's
};

double Store::systemClock() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

Store::Store(platform::MainLoop& loop, platform::Defaults& defaults, Clock clock,
             std::vector<std::filesystem::path> roots)
    : loop_(loop),
      defaults_(defaults),
      clock_(std::move(clock)),
      followsClaudeDir_(roots.empty()),
      roots_(followsClaudeDir_ ? platform::Paths::logRoots() : std::move(roots)),
      scanner_(std::in_place, roots_),
      q_("brimwell.scan") {
    limits_ = limits::Limits::load();  // the own limit waits for the first scan
    scan();
    defaultsObserver_ = defaults_.observe([this] { defaultsChanged(); });
    timer_ = loop_.repeat(20.0, 5.0, [this] { scan(); });
}

Store::~Store() = default;

void Store::scan() {
    queueScan(std::nullopt);
}

void Store::queueScan(std::optional<std::vector<std::filesystem::path>> fresh) {
    q_.async([this, alive = std::weak_ptr<bool>(alive_), fresh = std::move(fresh)] {
        changeScanQueued_ = false;  // this scan sees every change made until now
        if (fresh) scanner_.emplace(*fresh);
        const Scanner::Outcome outcome = scanner_->scan();
        if (watcher_) watcher_->watch(followed());
        Published result;
        // Started over, the records are new even when there are fewer (or none). A copy shares
        // the record storage.
        if (fresh || outcome.added != 0 || outcome.raised != 0) result.recs = scanner_->all();
        result.fileCount = outcome.fileCount;
        result.limits = limits::Limits::load();
        loop_.post([this, alive, result = std::move(result)]() mutable {
            if (!alive.expired()) publish(std::move(result));
        });
    });
}

void Store::follow() {
    q_.async([this, alive = std::weak_ptr<bool>(alive_)] {
        if (watcher_) return;
        // The watcher's thread only asks the main thread for a scan: it never reaches the store
        // itself, which may be going away.
        auto changed = [this, alive] {
            if (changeScanQueued_.exchange(true)) return;
            loop_.post([this, alive] {
                if (!alive.expired()) scan();
            });
        };
        watcher_ = std::make_unique<FolderWatcher>(std::move(changed), kSettle, kChangeInterval);
        watcher_->watch(followed());
    });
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
    assign(updated_, std::optional<double>(clock_()));
}

void Store::defaultsChanged() {
    if (followsClaudeDir_) {
        if (auto roots = platform::Paths::logRoots(); roots != roots_) {
            roots_ = roots;
            queueScan(std::move(roots));
        }
    }
    std::string key = OwnLimit::signature(defaults_);
    if (key == lastOwnKey_) return;
    lastOwnKey_ = std::move(key);
    std::optional<limits::Limits> effective = limits::Limits::load();
    if (!effective) effective = ownLimit();
    if (effective != limits_) assign(limits_, std::move(effective));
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
