#pragma once

#include <QObject>
#include <QSet>
#include <QString>

namespace brimwell::desktop {

// Desktop notifications through the session's notification server (org.freedesktop.Notifications
// over D-Bus), from "Brimwell" with its icon. Without a session bus or a server nothing shows and
// nothing complains. Main thread only.
class Notifications : public QObject {
    Q_OBJECT

public:
    Notifications();

    // Shows a notification; clicking it emits `activated`.
    void show(const QString& summary, const QString& body);

signals:
    // The user clicked one of our notifications (its default action).
    void activated();

private slots:
    void actionInvoked(uint id, const QString& action);
    void closed(uint id, uint reason);

private:
    QSet<uint> shown_;  // the ids of our notifications still open
};

}  // namespace brimwell::desktop
