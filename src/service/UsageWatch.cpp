#include "service/UsageWatch.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QTimer>

#include "desktop/QtMainLoop.h"
#include "platform/Calendar.h"
#include "platform/Defaults.h"
#include "platform/Locale.h"
#include "platform/Paths.h"
#include "service/UsageProperties.h"
#include "usage/Store.h"

namespace brimwell::service {

using namespace UsageProperties;

UsageWatch::UsageWatch(QDBusConnection bus) : bus_(std::move(bus)) {
    UsageProperties::registerTypes();
}

UsageWatch::~UsageWatch() = default;

void UsageWatch::start() {
    if (!bus_.isConnected()) {
        followLogs();
        return;
    }
    watcher_.setConnection(bus_);
    watcher_.addWatchedService(serviceName);
    connect(&watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) {
                if (owner.isEmpty())
                    followLogs();
                else
                    followInstance();
            });
    // Naming the service, the connection follows whoever owns the name.
    bus_.connect(serviceName, objectPath, interfaceName, "Changed", this, SLOT(instanceChanged()));
    if (bus_.interface()->isServiceRegistered(serviceName))
        followInstance();
    else
        followLogs();
}

void UsageWatch::instanceChanged() {
    if (!store_) fetch();
}

void UsageWatch::followInstance() {
    storeObserver_ = {};
    store_.reset();
    defaults_.reset();
    loop_.reset();
    fetch();
}

void UsageWatch::fetch() {
    if (std::exchange(fetching_, true)) {
        fetchAgain_ = true;
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName, objectPath,
                                                       "org.freedesktop.DBus.Properties", "GetAll");
    call << QString(interfaceName);
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, pending] {
        pending->deleteLater();
        fetching_ = false;
        const QDBusPendingReply<QVariantMap> reply = *pending;
        // An instance that quit meanwhile is followed by the watcher; an error from one that
        // runs leaves the numbers as they were.
        if (!store_ && !reply.isError()) {
            usage_ = snapshot(reply.value());
            emit changed();
        }
        if (std::exchange(fetchAgain_, false) && !store_) fetch();
    });
}

void UsageWatch::followLogs() {
    if (store_) return;
    loop_ = std::make_unique<desktop::QtMainLoop>();
    defaults_ = std::make_unique<platform::Defaults>(platform::Paths::settingsFile());
    // Counted as the tray counts, the history included; but only read: writing it is the tray's.
    store_ = std::make_unique<usage::Store>(
        *loop_, *defaults_, usage::Store::systemClock, std::vector<std::filesystem::path>{},
        platform::Paths::historyFile(), usage::Store::History::read);
    storeObserver_ = store_->observe([this] { storeChanging(); });
    store_->follow();
}

void UsageWatch::storeChanging() {
    if (std::exchange(storeCheckQueued_, true)) return;
    QTimer::singleShot(0, this, [this] {
        storeCheckQueued_ = false;
        // Nothing is told before the first scan is done: its zeros would be no count at all.
        if (!store_ || !store_->updated()) return;
        usage_ = UsageSnapshot::of(*store_, platform::Calendar(platform::Locale::current()),
                                   usage::Store::systemClock());
        emit changed();
    });
}

}  // namespace brimwell::service
