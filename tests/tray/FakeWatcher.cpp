/*
 * Implements a fake StatusNotifierWatcher that a tray test exports on D-Bus. The constructor may
 * open a named connection of its own, then exports the object's scriptable slots, signals and
 * properties at the watcher path, claims the watcher name while letting a later owner replace it,
 * and watches registered item names for unregistration. Registering an item records it, maps the
 * item's unique bus name to its given name, subscribes to its NewIcon signal and reads its icon.
 * The destructor gives up the name and the object, and closes only a connection it opened.
 */
#include "FakeWatcher.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

namespace brimwell::test {

namespace {
const QString watcherName = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");
}  // namespace

FakeWatcher::FakeWatcher(bool host, const QString& connection)
    : host_(host), connection_(connection) {
    if (!connection.isEmpty())
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, connection);
    QDBusConnection bus = this->bus();
    bus.registerObject(watcherPath, this, QDBusConnection::ExportScriptableContents);
    // A watcher made later on a connection of its own takes the name over at once.
    bus.interface()->registerService(watcherName, QDBusConnectionInterface::ReplaceExistingService,
                                     QDBusConnectionInterface::AllowReplacement);
    gone_.setConnection(bus);
    gone_.setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(&gone_, &QDBusServiceWatcher::serviceUnregistered, this,
            [this](const QString& service) {
                gone_.removeWatchedService(service);
                // removeAll returns how many entries went, so the signal is emitted only for a
                // name that was still listed.
                if (items_.removeAll(service) > 0) emit StatusNotifierItemUnregistered(service);
            });
}

FakeWatcher::~FakeWatcher() {
    QDBusConnection bus = this->bus();
    bus.unregisterService(watcherName);
    bus.unregisterObject(watcherPath);
    // A watcher on the shared session connection leaves it open for the rest of the test.
    if (!connection_.isEmpty()) QDBusConnection::disconnectFromBus(connection_);
}

QDBusConnection FakeWatcher::bus() const {
    return connection_.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(connection_);
}

void FakeWatcher::RegisterStatusNotifierItem(const QString& service) {
    arrivals.append(service);
    // A repeat still counts in arrivals but is not added again, so the watch and the NewIcon
    // subscription are set up once per item.
    if (items_.contains(service)) return;
    items_.append(service);
    gone_.addWatchedService(service);
    QDBusConnection bus = this->bus();
    // NewIcon arrives from the sender's unique name, not the name the item registered, so
    // iconChanged needs this map to count per item.
    owners_.insert(bus.interface()->serviceOwner(service).value(), service);
    bus.connect(service, QStringLiteral("/StatusNotifierItem"),
                QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("NewIcon"), this,
                SLOT(iconChanged(QDBusMessage)));
    // As a host does, it reads the new item's icon.
    QDBusMessage get = QDBusMessage::createMethodCall(
        service, QStringLiteral("/StatusNotifierItem"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("IconPixmap");
    // The reply is never awaited; the call only makes the item serve an icon read, as a host
    // would.
    bus.asyncCall(get);
    emit StatusNotifierItemRegistered(service);
}

void FakeWatcher::iconChanged(const QDBusMessage& message) {
    ++newIcons[owners_.value(message.service())];
}

void FakeWatcher::RegisterStatusNotifierHost(const QString&) {
    setHost(true);
}

void FakeWatcher::setHost(bool host) {
    host_ = host;
    if (host)
        emit StatusNotifierHostRegistered();
    else
        emit StatusNotifierHostUnregistered();
}

}  // namespace brimwell::test
