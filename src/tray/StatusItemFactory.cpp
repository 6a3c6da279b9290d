#include "tray/StatusItemFactory.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QSystemTrayIcon>
#include <QThread>
#include <cstdlib>
#include <optional>

#include "tray/TrayStatusItem.h"
#include "tray/WindowStatusItem.h"

namespace brimwell::tray {

namespace {

// Whether a StatusNotifierWatcher that has a host to show items is on the session bus.
bool notifierHostPresent() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return false;
    const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
    if (!bus.interface()->isServiceRegistered(watcher)) return false;
    QDBusMessage get = QDBusMessage::createMethodCall(
        watcher, QStringLiteral("/StatusNotifierWatcher"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << watcher << QStringLiteral("IsStatusNotifierHostRegistered");
    // A panel that is still starting may be slow to answer; it is asked again while waiting.
    const QDBusMessage reply = bus.call(get, QDBus::Block, 1000);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().first().value<QDBusVariant>().variant().toBool();
}

std::optional<TrayStatusItem::Transport> trayTransport() {
    if (notifierHostPresent()) return TrayStatusItem::Transport::notifier;
    if (QSystemTrayIcon::isSystemTrayAvailable()) return TrayStatusItem::Transport::xembed;
    return std::nullopt;
}

}  // namespace

std::unique_ptr<StatusItem> createStatusItem(StatusItemEnvironment environment, double wait) {
    if (qgetenv("BRIMWELL_STATUS") == "window")
        return std::make_unique<WindowStatusItem>(std::move(environment));
    QDeadlineTimer deadline(static_cast<qint64>(wait * 1000));
    std::optional<TrayStatusItem::Transport> transport = trayTransport();
    while (!transport && !deadline.hasExpired()) {
        QEventLoop().processEvents(QEventLoop::AllEvents, 100);
        QThread::msleep(100);
        transport = trayTransport();
    }
    if (transport) return std::make_unique<TrayStatusItem>(std::move(environment), *transport);
    return std::make_unique<WindowStatusItem>(std::move(environment));
}

}  // namespace brimwell::tray
