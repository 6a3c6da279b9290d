/*
 * Publishes the store's usage as a D-Bus object and paces its traffic. A store notification starts
 * a single-shot timer. When it fires, the update time, file count and limits are compared with
 * what was last signalled, and Changed is emitted only if they differ, at least changedGapMs
 * apart. Refresh calls are merged in the same way into at most one scan per refreshGapMs.
 * Properties are read straight from the store, except Periods, which reuses a snapshot cached per
 * store update time. ShowPanel hands the panel to the event loop once per turn.
 */
#include "service/UsageService.h"

#include <algorithm>

namespace brimwell::service {

UsageService::UsageService(usage::Store& store, Environment environment)
    : store_(store), env_(std::move(environment)) {
    UsageProperties::registerTypes();
    // Seeding told_ from the store keeps the first check from signalling a state that was already
    // there.
    told_ = {store_.updated(), store_.fileCount(), store_.limits()};
    changed_.setSingleShot(true);
    connect(&changed_, &QTimer::timeout, this, [this] { check(); });
    refresh_.setSingleShot(true);
    connect(&refresh_, &QTimer::timeout, this, [this] { refreshNow(); });
    // The store tells before it assigns: what it assigned is looked at once the timer fires.
    storeObserver_ = store_.observe([this] { storeChanging(); });
}

bool UsageService::offer(QDBusConnection bus) {
    if (!bus.registerObject(UsageProperties::objectPath, this,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                QDBusConnection::ExportAllProperties))
        return false;
    // If the name is taken, the object is removed again so that nothing stays half offered.
    if (bus.registerService(UsageProperties::serviceName)) return true;
    bus.unregisterObject(UsageProperties::objectPath);
    return false;
}

void UsageService::storeChanging() {
    if (changed_.isActive()) return;
    const qint64 since = sinceChanged_.isValid() ? sinceChanged_.elapsed() : changedGapMs;
    // Example: a change 100 ms after the last Changed waits 150 ms; one that comes 250 ms or more
    // later, or before any Changed, is checked on the next turn of the loop.
    changed_.start(int(std::max<qint64>(0, changedGapMs - since)));
}

void UsageService::check() {
    auto now = std::make_tuple(store_.updated(), store_.fileCount(), store_.limits());
    if (now == told_) return;
    told_ = std::move(now);
    sinceChanged_.start();
    emit Changed();
}

const UsageSnapshot& UsageService::snapshot() const {
    const std::optional<double> at = store_.updated();
    // An absent update time is never cached, so each read then rebuilds the snapshot at the
    // current clock.
    if (!snapshotAt_ || at != *snapshotAt_ || !at) {
        const double when = at.value_or(env_.clock());
        snapshot_ = UsageSnapshot::of(store_, platform::Calendar(env_.locale), when);
        snapshotAt_ = at;
    }
    return snapshot_;
}

double UsageService::updated() const {
    return UsageProperties::time(store_.updated());
}

qlonglong UsageService::files() const {
    return store_.fileCount();
}

UsageProperties::Periods UsageService::periods() const {
    return UsageProperties::periods(snapshot().periods);
}

QVariantMap UsageService::fiveHour() const {
    const auto& l = store_.limits();
    return UsageProperties::window(l ? l->fiveHour : std::nullopt, limits::Limits::fiveHourLength,
                                   env_.clock());
}

QVariantMap UsageService::week() const {
    const auto& l = store_.limits();
    return UsageProperties::window(l ? l->week : std::nullopt, limits::Limits::weekLength,
                                   env_.clock());
}

QVariantMap UsageService::budget() const {
    const auto& l = store_.limits();
    return UsageProperties::budget(l ? l->budget : std::nullopt, env_.clock());
}

double UsageService::captured() const {
    const auto& l = store_.limits();
    return l && l->captured != limits::distantPast ? l->captured : 0;
}

void UsageService::ShowPanel() {
    // exchange returns the old flag, so calls made while a show is already queued are dropped.
    if (std::exchange(showQueued_, true)) return;
    QTimer::singleShot(0, this, [this] {
        showQueued_ = false;
        if (env_.showPanel) env_.showPanel();
    });
}

void UsageService::Refresh() {
    if (refresh_.isActive()) return;
    const qint64 since = sinceRefresh_.isValid() ? sinceRefresh_.elapsed() : refreshGapMs;
    refresh_.start(int(std::max<qint64>(0, refreshGapMs - since)));
}

void UsageService::refreshNow() {
    sinceRefresh_.start();
    store_.scan();
}

}  // namespace brimwell::service
