#pragma once

#include <QDBusMessage>
#include <QString>

namespace brimwell::desktop {

// A question to a desktop service about its state. It never makes the bus start the service:
// asking GNOME's screensaver in a Plasma session that has GNOME installed would start a piece of
// GNOME Shell, and a portal nobody runs has nothing to tell. Whoever asks follows the name's
// owner appearing (QDBusServiceWatcher) and asks again then.
inline QDBusMessage stateQuery(const QString& service, const QString& path,
                               const QString& interface, const QString& method) {
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setAutoStartService(false);
    return message;
}

}  // namespace brimwell::desktop
