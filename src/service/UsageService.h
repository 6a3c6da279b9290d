#pragma once

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <tuple>

#include "platform/Locale.h"
#include "platform/Subscription.h"
#include "service/UsageProperties.h"
#include "service/UsageSnapshot.h"
#include "usage/Store.h"

namespace brimwell::service {

// The running program's usage for scripts and status bars, one object on the session bus:
// read-only properties with the plan limits and the token totals as of the store's last update,
// a Changed signal after the store published something new (at most four a second however
// fast it does), and the methods ShowPanel and Refresh. Only the user's own session reaches the
// session bus, but any program there may call: no call waits for anything, and a flood of
// calls costs at most one scan a second and one opening of the panel per turn of the loop.
// Main thread only.
class UsageService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "io.github.brimwell.brimwell.Usage")
    Q_PROPERTY(double Updated READ updated)
    Q_PROPERTY(qlonglong Files READ files)
    Q_PROPERTY(brimwell::service::UsageProperties::Periods Periods READ periods)
    Q_PROPERTY(QVariantMap FiveHour READ fiveHour)
    Q_PROPERTY(QVariantMap Week READ week)
    Q_PROPERTY(QVariantMap Budget READ budget)
    Q_PROPERTY(double Captured READ captured)

public:
    struct Environment {
        std::function<double()> clock;  // seconds since 1970
        platform::Locale locale;
        std::function<void()> showPanel;  // opens the panel, or leaves an open one as it is
    };

    UsageService(usage::Store& store, Environment environment);

    // Puts the object on `bus` and takes the well-known name; false (and nothing offered) when
    // either is taken, as by another Brimwell.
    bool offer(QDBusConnection bus);

    double updated() const;
    qlonglong files() const;
    UsageProperties::Periods periods() const;
    QVariantMap fiveHour() const;
    QVariantMap week() const;
    QVariantMap budget() const;
    double captured() const;

    static constexpr int changedGapMs = 250;   // the shortest time between two Changed signals
    static constexpr int refreshGapMs = 1000;  // the shortest time between two Refresh scans

public slots:
    void ShowPanel();
    void Refresh();

signals:
    void Changed();

private:
    void storeChanging();
    void check();
    void refreshNow();
    const UsageSnapshot& snapshot() const;

    usage::Store& store_;
    Environment env_;
    // The totals as of the store's update time `snapshotAt_`, made when first read after it.
    mutable std::optional<double> snapshotAt_;
    mutable UsageSnapshot snapshot_;
    // What the last Changed told of (the store's update time, file count and limits).
    std::tuple<std::optional<double>, int64_t, std::optional<limits::Limits>> told_;
    QTimer changed_;
    QElapsedTimer sinceChanged_;
    QTimer refresh_;
    QElapsedTimer sinceRefresh_;
    bool showQueued_ = false;
    platform::Subscription storeObserver_;
};

}  // namespace brimwell::service
