#pragma once

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QObject>
#include <memory>

#include "platform/Subscription.h"
#include "service/UsageSnapshot.h"

namespace brimwell::desktop {
class QtMainLoop;
}
namespace brimwell::platform {
class Defaults;
}
namespace brimwell::usage {
class Store;
}

namespace brimwell::service {

// The usage as the running Brimwell tells it over the session bus, followed from its Changed
// signal; while none runs (or there is no session bus), as a store of its own counts it from
// the logs. It switches between the two as Brimwell starts and quits. Main thread only.
class UsageWatch : public QObject {
    Q_OBJECT

public:
    // `bus` may be a connection that failed: the logs are read then.
    explicit UsageWatch(QDBusConnection bus);
    ~UsageWatch() override;

    // Looks for a running Brimwell and starts following it or the logs; `changed` follows once
    // the first numbers are there.
    void start();

    const UsageSnapshot& usage() const { return usage_; }
    bool fromLogs() const { return store_ != nullptr; }

signals:
    // New numbers, or the same numbers from the other source.
    void changed();

private slots:
    void instanceChanged();

private:
    void followInstance();
    void followLogs();
    void fetch();
    void storeChanging();

    QDBusConnection bus_;
    QDBusServiceWatcher watcher_;
    bool fetching_ = false, fetchAgain_ = false;
    UsageSnapshot usage_;
    // Without a running Brimwell.
    std::unique_ptr<desktop::QtMainLoop> loop_;
    std::unique_ptr<platform::Defaults> defaults_;
    std::unique_ptr<usage::Store> store_;
    platform::Subscription storeObserver_;
    bool storeCheckQueued_ = false;
};

}  // namespace brimwell::service
