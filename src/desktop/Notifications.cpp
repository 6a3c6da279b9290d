/*
 * Sends desktop notifications through the freedesktop Notifications service and reports a click on
 * one of its own as activated(). A notification whose Notify call fails is queued in waiting_ and
 * sent again when a new owner takes the service name, if its stillDue check still agrees. Ids
 * returned by the server are kept in shown_ until the server reports them closed, so only this
 * program's notifications count.
 */
#include "desktop/Notifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>
#include <utility>

#include "desktop/Translated.h"

namespace brimwell::desktop {

namespace {

const QString service = "org.freedesktop.Notifications";
const QString path = "/org/freedesktop/Notifications";
const QString interface = "org.freedesktop.Notifications";

}  // namespace

Notifications::Notifications() {
    auto bus = QDBusConnection::sessionBus();
    // Without a bus nothing is connected, and send() drops every notification.
    if (!bus.isConnected()) return;
    bus.connect(service, path, interface, "ActionInvoked", this,
                SLOT(actionInvoked(uint, QString)));
    bus.connect(service, path, interface, "NotificationClosed", this, SLOT(closed(uint, uint)));
    server_.setConnection(bus);
    server_.addWatchedService(service);
    server_.setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
    connect(&server_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) {
                // An empty new owner means the server went away; only a new owner triggers
                // resending.
                if (!owner.isEmpty()) serverAppeared();
            });
}

void Notifications::show(const QString& summary, const QString& body,
                         std::function<bool()> stillDue) {
    send({summary, body, std::move(stillDue)});
}

void Notifications::send(Waiting notification) {
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    auto message = QDBusMessage::createMethodCall(service, path, interface, "Notify");
    // "default" is the action a click on the notification itself invokes; servers that show
    // actions as buttons label it "Show usage", as the tray menu's entry that does the same.
    const QVariantMap hints{{"desktop-entry", QStringLiteral("brimwell")}};
    // Arguments in the Notify order: app name, id 0 so a new notification is created, icon,
    // summary, body, actions as key-label pairs, hints, and a timeout of -1 leaving the duration
    // to the server.
    message << QStringLiteral("Brimwell") << uint(0) << QStringLiteral("brimwell")
            << notification.summary << notification.body
            << QStringList{QStringLiteral("default"), translated("Show usage")} << hints << -1;
    // Asynchronous, so that a slow or absent server never holds up the tray.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, notification = std::move(notification)](auto* w) mutable {
                QDBusPendingReply<uint> reply = *w;
                // A failed call, such as no server running, keeps the notification for the next
                // server.
                if (reply.isError())
                    waiting_.push_back(std::move(notification));
                else
                    shown_.insert(reply.value());
                w->deleteLater();
            });
}

void Notifications::serverAppeared() {
    // The queue is emptied before resending, so notifications that fail again are queued afresh by
    // send(); an empty stillDue always resends.
    for (Waiting& notification : std::exchange(waiting_, {}))
        if (!notification.stillDue || notification.stillDue()) send(std::move(notification));
}

void Notifications::actionInvoked(uint id, const QString& action) {
    if (action == QLatin1String("default") && shown_.contains(id)) emit activated();
}

void Notifications::closed(uint id, uint) {
    // The close reason is ignored; the id is removed so shown_ holds only open notifications.
    shown_.remove(id);
}

}  // namespace brimwell::desktop
