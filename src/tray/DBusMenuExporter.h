#pragma once

#include <QDBusArgument>
#include <QDBusContext>
#include <QDBusVariant>
#include <QList>
#include <QMenu>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace brimwell::tray {

// A QMenu's actions exported as a com.canonical.dbusmenu object, so that tray hosts that draw
// menus themselves can show ours: the root (id 0) holds one item per action (ids from 1, in
// the menu's order), and a host's "clicked" event triggers the action. The menu is fixed for the
// object's life, so the layout revision never changes.
class DBusMenuExporter : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)

public:
    // (ia{sv}av): an item, its properties and its children, each child a variant of a Layout.
    struct Layout {
        int id = 0;
        QVariantMap properties;
        QList<QDBusVariant> children;
    };
    // (ia{sv}) and (ias): an item's properties; names of properties an item lost.
    struct ItemProperties {
        int id = 0;
        QVariantMap properties;
    };
    struct RemovedProperties {
        int id = 0;
        QStringList names;
    };
    // (isvu): one event of EventGroup.
    struct MenuEvent {
        int id = 0;
        QString eventId;
        QDBusVariant data;
        uint timestamp = 0;
    };

    explicit DBusMenuExporter(QMenu& menu);

    // Makes the D-Bus types above known to Qt; idempotent.
    static void registerTypes();

    uint version() const { return 3; }
    QString textDirection() const;
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

public slots:
    Q_SCRIPTABLE uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                                brimwell::tray::DBusMenuExporter::Layout& layout);
    Q_SCRIPTABLE QList<brimwell::tray::DBusMenuExporter::ItemProperties> GetGroupProperties(
        const QList<int>& ids, const QStringList& propertyNames);
    Q_SCRIPTABLE QDBusVariant GetProperty(int id, const QString& name);
    Q_SCRIPTABLE void Event(int id, const QString& eventId, const QDBusVariant& data,
                            uint timestamp);
    Q_SCRIPTABLE QList<int> EventGroup(
        const QList<brimwell::tray::DBusMenuExporter::MenuEvent>& events);
    Q_SCRIPTABLE bool AboutToShow(int id);
    Q_SCRIPTABLE QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors);

signals:
    // Part of the interface hosts subscribe to; never sent, since the menu does not change.
    Q_SCRIPTABLE void ItemsPropertiesUpdated(
        const QList<brimwell::tray::DBusMenuExporter::ItemProperties>& updated,
        const QList<brimwell::tray::DBusMenuExporter::RemovedProperties>& removed);
    Q_SCRIPTABLE void LayoutUpdated(uint revision, int parent);

private:
    bool known(int id) const;
    QVariantMap properties(int id, const QStringList& names) const;
    Layout layout(int id, int depth, const QStringList& names) const;
    // Triggers the action of a "clicked" event; false for an unknown id.
    bool handle(int id, const QString& eventId);

    QMenu& menu_;
};

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuExporter::Layout& layout);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuExporter::Layout& layout);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuExporter::ItemProperties& item);
const QDBusArgument& operator>>(const QDBusArgument& argument,
                                DBusMenuExporter::ItemProperties& item);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuExporter::RemovedProperties& item);
const QDBusArgument& operator>>(const QDBusArgument& argument,
                                DBusMenuExporter::RemovedProperties& item);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuExporter::MenuEvent& event);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuExporter::MenuEvent& event);

}  // namespace brimwell::tray

Q_DECLARE_METATYPE(brimwell::tray::DBusMenuExporter::Layout)
Q_DECLARE_METATYPE(brimwell::tray::DBusMenuExporter::ItemProperties)
Q_DECLARE_METATYPE(brimwell::tray::DBusMenuExporter::RemovedProperties)
Q_DECLARE_METATYPE(brimwell::tray::DBusMenuExporter::MenuEvent)
