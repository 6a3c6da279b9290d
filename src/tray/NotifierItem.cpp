/*
 * Puts one StatusNotifierItem on a private session-bus connection. The constructor connects under
 * a name built from the sequence, exports the item and its menu exporter, then claims the service
 * name; the destructor removes the objects and drops the connection. registerWithWatcher asks the
 * watcher asynchronously and passes the reply's outcome to a callback. The setters store values
 * and emit the New... signals hosts redraw on, skipping an unchanged title, status or tooltip. The
 * streaming operators marshal Pixmap and ToolTip as D-Bus structures.
 */
#include "tray/NotifierItem.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QtEndian>

#include "tray/DBusMenuExporter.h"

namespace brimwell::tray {

namespace {

constexpr auto itemPath = "/StatusNotifierItem";
constexpr auto menuPath = "/MenuBar";

// Runs on every construction, so the Pixmap and ToolTip types are known to QtDBus before any host
// reads the IconPixmap or ToolTip property.
void registerTypes() {
    qDBusRegisterMetaType<NotifierItem::Pixmap>();
    qDBusRegisterMetaType<QList<NotifierItem::Pixmap>>();
    qDBusRegisterMetaType<NotifierItem::ToolTip>();
}

}  // namespace

// Converts to ARGB32 first so each pixel is one quint32 in host order, then stores it big-endian
// as the format asks; a 16×16 image gives 16 * 16 * 4 = 1024 bytes.
NotifierItem::Pixmap NotifierItem::Pixmap::fromImage(const QImage& image) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    Pixmap pixmap{argb.width(), argb.height(), {}};
    // Widened to qsizetype before multiplying, so the byte count is not computed in int.
    pixmap.argb.resize(static_cast<qsizetype>(argb.width()) * argb.height() * 4);
    auto* out = reinterpret_cast<quint32*>(pixmap.argb.data());
    for (int y = 0; y < argb.height(); ++y) {
        // Read through constScanLine line by line, so the output stays packed at width * 4 bytes
        // per row whatever the image's bytes per line.
        const auto* line = reinterpret_cast<const quint32*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) *out++ = qToBigEndian(line[x]);
    }
    return pixmap;
}

// The sequence makes both the connection name and the service name distinct within the process;
// the pid keeps the service name apart from other processes.
NotifierItem::NotifierItem(int sequence, const QString& id, QMenu& menu)
    : connectionName_(QStringLiteral("brimwell-notifier-%1").arg(sequence)),
      service_(QStringLiteral("org.kde.StatusNotifierItem-%1-%2")
                   .arg(QCoreApplication::applicationPid())
                   .arg(sequence)),
      id_(id),
      menu_(std::make_unique<DBusMenuExporter>(menu)) {
    registerTypes();
    QDBusConnection bus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName_);
    const auto flags = QDBusConnection::ExportScriptableContents;
    // True only if every step succeeds; the && chain stops at the first failure, so a failed
    // object registration leaves the service name unclaimed.
    exported_ = bus.isConnected() && bus.registerObject(itemPath, this, flags) &&
                bus.registerObject(menuPath, menu_.get(), flags) && bus.registerService(service_);
}

NotifierItem::~NotifierItem() {
    // Leaving the bus drops the name, which tells the watcher that the item is gone.
    QDBusConnection bus(connectionName_);
    bus.unregisterObject(itemPath);
    bus.unregisterObject(menuPath);
    QDBusConnection::disconnectFromBus(connectionName_);
}

// The call goes out on the item's own connection, so the watcher sees this item's connection as
// the sender. The pending-call watcher is parented to the item, so destroying the item drops the
// reply and never calls `done`.
void NotifierItem::registerWithWatcher(std::function<void(bool)> done) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        watcherService, QStringLiteral("/StatusNotifierWatcher"), watcherService,
        QStringLiteral("RegisterStatusNotifierItem"));
    call << service_;
    auto* watch =
        new QDBusPendingCallWatcher(QDBusConnection(connectionName_).asyncCall(call), this);
    connect(watch, &QDBusPendingCallWatcher::finished, this,
            [done = std::move(done)](QDBusPendingCallWatcher* w) {
                // deleteLater, since the watcher is still inside its own finished signal.
                w->deleteLater();
                // `done` gets true for any reply that is not an error.
                done(!w->isError());
            });
}

QString NotifierItem::status() const {
    return active_ ? QStringLiteral("Active") : QStringLiteral("Passive");
}

void NotifierItem::setTitle(const QString& title) {
    // An unchanged title emits nothing, so hosts are not asked to reread it.
    if (title == title_) return;
    title_ = title;
    emit NewTitle();
}

void NotifierItem::setActive(bool active) {
    if (active == active_) return;
    active_ = active;
    emit NewStatus(status());
}

// No comparison here: every call replaces all pixmaps and emits NewIcon; an empty list leaves the
// item with no pixmaps.
void NotifierItem::setIcon(const QList<QImage>& sizes) {
    icon_.clear();
    for (const QImage& image : sizes) icon_.append(Pixmap::fromImage(image));
    emit NewIcon();
}

void NotifierItem::setToolTip(const QString& title, const QString& text) {
    if (title == toolTip_.title && text == toolTip_.text) return;
    toolTip_.title = title;
    toolTip_.text = text;
    emit NewToolTip();
}

// Forwarded only when a callback is set; otherwise the click is dropped.
void NotifierItem::Activate(int x, int y) {
    if (activated) activated(QPoint(x, y));
}

void NotifierItem::SecondaryActivate(int, int) {
}

void NotifierItem::ContextMenu(int x, int y) {
    if (contextMenuRequested) contextMenuRequested(QPoint(x, y));
}

void NotifierItem::Scroll(int, const QString&) {
}

// The field order must match the (iiay) signature; operator>> reads back in the same order.
QDBusArgument& operator<<(QDBusArgument& argument, const NotifierItem::Pixmap& pixmap) {
    argument.beginStructure();
    argument << pixmap.width << pixmap.height << pixmap.argb;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, NotifierItem::Pixmap& pixmap) {
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.argb;
    argument.endStructure();
    return argument;
}

// Order matches (sa(iiay)ss): icon name, images, title, text.
QDBusArgument& operator<<(QDBusArgument& argument, const NotifierItem::ToolTip& tip) {
    argument.beginStructure();
    argument << tip.iconName << tip.images << tip.title << tip.text;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, NotifierItem::ToolTip& tip) {
    argument.beginStructure();
    argument >> tip.iconName >> tip.images >> tip.title >> tip.text;
    argument.endStructure();
    return argument;
}

}  // namespace brimwell::tray
