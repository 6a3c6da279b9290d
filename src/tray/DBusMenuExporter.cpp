/*
 * Answers dbusmenu calls by reading the wrapped QMenu's actions afresh on each call: id 0 is the
 * root and id n is the action at position n-1. known guards the lookups, properties builds one
 * item's map and layout nests those maps for GetLayout, while Event and EventGroup share handle,
 * which queues the action's trigger. The stream operators at the end marshal the structs once
 * registerTypes has made them known.
 */
#include "tray/DBusMenuExporter.h"

#include <QAction>
#include <QDBusMetaType>
#include <QGuiApplication>

namespace brimwell::tray {

DBusMenuExporter::DBusMenuExporter(QMenu& menu) : menu_(menu) {
    registerTypes();
}

void DBusMenuExporter::registerTypes() {
    qDBusRegisterMetaType<Layout>();
    qDBusRegisterMetaType<ItemProperties>();
    qDBusRegisterMetaType<QList<ItemProperties>>();
    qDBusRegisterMetaType<RemovedProperties>();
    qDBusRegisterMetaType<QList<RemovedProperties>>();
    qDBusRegisterMetaType<MenuEvent>();
    qDBusRegisterMetaType<QList<MenuEvent>>();
    qDBusRegisterMetaType<QList<int>>();
}

QString DBusMenuExporter::textDirection() const {
    return QGuiApplication::layoutDirection() == Qt::RightToLeft ? QStringLiteral("rtl")
                                                                 : QStringLiteral("ltr");
}

bool DBusMenuExporter::known(int id) const {
    // Ids from 0 to the action count are valid: with three actions, 0 to 3 pass, while -1 and 4
    // fail before anything indexes actions().
    return id >= 0 && id <= menu_.actions().size();
}

QVariantMap DBusMenuExporter::properties(int id, const QStringList& names) const {
    QVariantMap all;
    if (id == 0) {
        all.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    } else {
        const QAction* action = menu_.actions().at(id - 1);
        if (action->isSeparator()) {
            all.insert(QStringLiteral("type"), QStringLiteral("separator"));
        } else {
            // dbusmenu marks mnemonics with '_', Qt with '&'.
            QString label = action->text();
            // Underscores are doubled before '&' turns into '_', so "&Open a_b" becomes "_Open
            // a__b"; the other order would double the new mnemonic mark too.
            label.replace(QLatin1Char('_'), QStringLiteral("__"))
                .replace(QLatin1Char('&'), QLatin1Char('_'));
            all.insert(QStringLiteral("label"), label);
        }
        all.insert(QStringLiteral("enabled"), action->isEnabled());
        all.insert(QStringLiteral("visible"), action->isVisible());
    }
    // An empty list means every property; names the item lacks are dropped, so asking a separator
    // for "label" gives an empty map.
    if (names.isEmpty()) return all;
    QVariantMap chosen;
    for (const QString& name : names)
        if (all.contains(name)) chosen.insert(name, all.value(name));
    return chosen;
}

DBusMenuExporter::Layout DBusMenuExporter::layout(int id, int depth,
                                                  const QStringList& names) const {
    Layout result{id, properties(id, names), {}};
    // Only the root has children, each a leaf, so depth 0 returns the root alone and any other
    // depth, -1 included, adds one entry per action.
    if (id == 0 && depth != 0) {
        for (int child = 1; child <= menu_.actions().size(); ++child)
            result.children.append(
                QDBusVariant(QVariant::fromValue(layout(child, depth - 1, names))));
    }
    return result;
}

uint DBusMenuExporter::GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                                 Layout& result) {
    // The error reply goes only to D-Bus callers; a direct call just sees the 0 return.
    if (!known(parentId)) {
        if (calledFromDBus())
            sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("no such menu item"));
        return 0;
    }
    result = layout(parentId, recursionDepth, propertyNames);
    return 1;
}

QList<DBusMenuExporter::ItemProperties> DBusMenuExporter::GetGroupProperties(
    const QList<int>& ids, const QStringList& propertyNames) {
    QList<ItemProperties> result;
    // Unknown ids are skipped without an error, so the result can be shorter than ids.
    for (int id : ids)
        if (known(id)) result.append({id, properties(id, propertyNames)});
    return result;
}

QDBusVariant DBusMenuExporter::GetProperty(int id, const QString& name) {
    if (!known(id)) {
        if (calledFromDBus())
            sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("no such menu item"));
        return QDBusVariant(QVariant(0));
    }
    // Builds the whole map and picks one entry; a name the item lacks gives an empty QVariant.
    return QDBusVariant(properties(id, {}).value(name));
}

bool DBusMenuExporter::handle(int id, const QString& eventId) {
    if (!known(id)) return false;
    // The root and events other than "clicked" are accepted but change nothing.
    if (id > 0 && eventId == QLatin1String("clicked")) {
        QAction* action = menu_.actions().at(id - 1);
        // Trigger after the reply, so that whatever the action does (quitting included) does
        // not keep the host waiting.
        QMetaObject::invokeMethod(action, &QAction::trigger, Qt::QueuedConnection);
    }
    return true;
}

void DBusMenuExporter::Event(int id, const QString& eventId, const QDBusVariant&, uint) {
    if (!handle(id, eventId) && calledFromDBus())
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("no such menu item"));
}

QList<int> DBusMenuExporter::EventGroup(const QList<MenuEvent>& events) {
    QList<int> errors;
    for (const MenuEvent& event : events)
        if (!handle(event.id, event.eventId)) errors.append(event.id);
    return errors;
}

bool DBusMenuExporter::AboutToShow(int) {
    // False reports that the menu needs no update before it shows; the id goes unchecked.
    return false;
}

QList<int> DBusMenuExporter::AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors) {
    // Unknown ids go into idErrors, and the returned list of ids to update stays empty.
    for (int id : ids)
        if (!known(id)) idErrors.append(id);
    return {};
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuExporter::Layout& layout) {
    argument.beginStructure();
    argument << layout.id << layout.properties;
    // Giving the element type lets the array carry its av signature even when there are no
    // children.
    argument.beginArray(qMetaTypeId<QDBusVariant>());
    for (const QDBusVariant& child : layout.children) argument << child;
    argument.endArray();
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuExporter::Layout& layout) {
    argument.beginStructure();
    argument >> layout.id >> layout.properties;
    layout.children.clear();
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        layout.children.append(child);
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuExporter::ItemProperties& item) {
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument,
                                DBusMenuExporter::ItemProperties& item) {
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument,
                          const DBusMenuExporter::RemovedProperties& item) {
    argument.beginStructure();
    argument << item.id << item.names;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument,
                                DBusMenuExporter::RemovedProperties& item) {
    argument.beginStructure();
    argument >> item.id >> item.names;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuExporter::MenuEvent& event) {
    argument.beginStructure();
    // Fields go in the order of the (isvu) signature; operator>> must read them in the same order.
    argument << event.id << event.eventId << event.data << event.timestamp;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuExporter::MenuEvent& event) {
    argument.beginStructure();
    argument >> event.id >> event.eventId >> event.data >> event.timestamp;
    argument.endStructure();
    return argument;
}

}  // namespace brimwell::tray
