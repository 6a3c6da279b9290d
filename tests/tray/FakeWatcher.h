#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QMap>
#include <QObject>
#include <QStringList>

namespace brimwell::test {

// A StatusNotifierWatcher with a host, on the session bus, for tests on a private bus: it
// records the items announced to it, in order, forgets an item when its bus name goes, and,
// as a host does, reads each new item's icon and listens to its NewIcon. Made with `host`
// false it is a watcher whose panel has not registered its host yet. By default it is on the
// test's own bus connection; given a connection name, on a connection of its own, where it takes
// the watcher's name over from the one before (a new owner, with no moment without one).
class FakeWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    explicit FakeWatcher(bool host = true, const QString& connection = {});
    ~FakeWatcher() override;

    // The items now registered, in the order they came.
    QStringList items() const { return items_; }
    // Every registration, repeated ones included.
    QStringList arrivals;
    // NewIcon signals by item.
    QMap<QString, int> newIcons;

    bool hostRegistered() const { return host_; }
    // A host registers (or leaves), as the watcher then says.
    void setHost(bool host);
    int protocolVersion() const { return 0; }

public slots:
    Q_SCRIPTABLE void RegisterStatusNotifierItem(const QString& service);
    Q_SCRIPTABLE void RegisterStatusNotifierHost(const QString& service);

signals:
    Q_SCRIPTABLE void StatusNotifierItemRegistered(const QString& service);
    Q_SCRIPTABLE void StatusNotifierItemUnregistered(const QString& service);
    Q_SCRIPTABLE void StatusNotifierHostRegistered();
    Q_SCRIPTABLE void StatusNotifierHostUnregistered();

private slots:
    void iconChanged(const QDBusMessage& message);

private:
    QDBusConnection bus() const;

    bool host_;
    QString connection_;
    QStringList items_;
    QMap<QString, QString> owners_;  // unique bus name -> the item's name
    QDBusServiceWatcher gone_;
};

}  // namespace brimwell::test
