#pragma once

#include <QDBusServiceWatcher>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <vector>

namespace brimwell::desktop {

// Desktop notifications through the session's notification server (org.freedesktop.Notifications
// over D-Bus), from "Brimwell" with its icon. A notification that could not be shown (no server,
// or the server answered with an error) is shown once a server appears, if it is still due then;
// without a session bus nothing shows and nothing complains. Main thread only.
class Notifications : public QObject {
    Q_OBJECT

public:
    Notifications();

    // Shows a notification; clicking it emits `activated`. When it cannot be shown now, it is
    // shown when a server appears, once, if `stillDue` (when given) says so then.
    void show(const QString& summary, const QString& body, std::function<bool()> stillDue = {});

signals:
    // The user clicked one of our notifications (its default action).
    void activated();

private slots:
    void actionInvoked(uint id, const QString& action);
    void closed(uint id, uint reason);

private:
    struct Waiting {
        QString summary, body;
        std::function<bool()> stillDue;
    };
    void send(Waiting notification);
    void serverAppeared();

    QSet<uint> shown_;              // the ids of our notifications still open
    std::vector<Waiting> waiting_;  // those not shown yet
    QDBusServiceWatcher server_;
};

}  // namespace brimwell::desktop
