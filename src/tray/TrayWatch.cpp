#include "tray/TrayWatch.h"

#include <xcb/xcb.h>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <cstdlib>

#include "tray/NotifierItem.h"

namespace brimwell::tray {

namespace {

const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");
// A watcher whose name has just appeared may register its host a moment later, and not every
// watcher announces that: it is asked again this often, this many times.
constexpr int retryMs = 1000;
constexpr int retries = 10;

xcb_atom_t internAtom(xcb_connection_t* x, const QByteArray& name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        x, xcb_intern_atom(x, 0, static_cast<uint16_t>(name.size()), name.constData()), nullptr);
    if (!reply) return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

}  // namespace

TrayWatch::TrayWatch()
    : watcher_(NotifierItem::watcherService, QDBusConnection::sessionBus(),
               QDBusServiceWatcher::WatchForOwnerChange) {
    const QString service = NotifierItem::watcherService;
    connect(&watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] {
        retries_ = 0;
        askNotifier();
    });
    QDBusConnection bus = QDBusConnection::sessionBus();
    for (const char* signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
        bus.connect(service, watcherPath, service, QString::fromLatin1(signal), this,
                    SLOT(askNotifier()));
    again_.setSingleShot(true);
    connect(&again_, &QTimer::timeout, this, [this] {
        ++retries_;
        askNotifier();
    });
    askNotifier();

    // (Qt's offscreen platform answers as X11 too, without a connection.)
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    x_ = x11 ? x11->connection() : nullptr;
    if (x_) {
        // The screen named by DISPLAY, as Qt's own connection takes it.
        char* host = nullptr;
        int display = 0, screen = 0;
        if (xcb_parse_display(nullptr, &host, &display, &screen))
            std::free(host);
        else
            screen = 0;
        selection_ = internAtom(x_, "_NET_SYSTEM_TRAY_S" + QByteArray::number(screen));
        manager_ = internAtom(x_, "MANAGER");
        QCoreApplication::instance()->installNativeEventFilter(this);
        lookForXEmbedTray();
    }
}

TrayWatch::~TrayWatch() {
    if (x_) QCoreApplication::instance()->removeNativeEventFilter(this);
}

void TrayWatch::askNotifier() {
    // Without a session bus (a bare X session) no watcher can be there: that is the answer, and
    // an XEmbed tray need not wait for another.
    if (!QDBusConnection::sessionBus().isConnected()) {
        if (notifierKnown_) return;
        notifierKnown_ = true;
        notifierHost_ = false;
        notify();
        return;
    }
    const QString service = NotifierItem::watcherService;
    QDBusMessage get = QDBusMessage::createMethodCall(
        service, watcherPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    get << service << QStringLiteral("IsStatusNotifierHostRegistered");
    // No watcher is started for the question: one that nobody runs has no host to show items.
    get.setAutoStartService(false);
    const int question = ++question_;
    auto* call = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(get), this);
    connect(call, &QDBusPendingCallWatcher::finished, this,
            [this, question](QDBusPendingCallWatcher* answer) {
                answer->deleteLater();
                if (question != question_) return;
                const QDBusPendingReply<QDBusVariant> reply = *answer;
                // A watcher there (perhaps too busy starting to answer) but no host yet.
                const QDBusError::ErrorType error = reply.error().type();
                const bool watcher = !reply.isError() || error == QDBusError::NoReply ||
                                     error == QDBusError::Timeout || error == QDBusError::TimedOut;
                const bool host = !reply.isError() && reply.value().variant().toBool();
                if (watcher && !host && retries_ < retries) again_.start(retryMs);
                if (host) again_.stop();
                if (notifierKnown_ && host == notifierHost_) return;
                notifierKnown_ = true;
                notifierHost_ = host;
                notify();
            });
}

void TrayWatch::lookForXEmbedTray() {
    if (!x_ || selection_ == XCB_ATOM_NONE) return;
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(x_, xcb_get_selection_owner(x_, selection_), nullptr);
    xcb_window_t owner = reply ? reply->owner : xcb_window_t{XCB_WINDOW_NONE};
    std::free(reply);
    if (owner != XCB_WINDOW_NONE) {
        // Told when the tray's window goes (Qt asks for the same on it, on the same connection).
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        if (xcb_generic_error_t* error = xcb_request_check(
                x_, xcb_change_window_attributes_checked(x_, owner, XCB_CW_EVENT_MASK, &mask))) {
            std::free(error);  // gone meanwhile
            owner = XCB_WINDOW_NONE;
        }
    }
    if (owner == trayWindow_) return;
    trayWindow_ = owner;
    notify();
}

bool TrayWatch::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    switch (event->response_type & 0x7f) {
        case XCB_CLIENT_MESSAGE: {
            const auto* sent = static_cast<const xcb_client_message_event_t*>(message);
            if (sent->type == manager_ && sent->format == 32 && sent->data.data32[1] == selection_)
                QMetaObject::invokeMethod(this, &TrayWatch::lookForXEmbedTray,
                                          Qt::QueuedConnection);
            break;
        }
        case XCB_DESTROY_NOTIFY: {
            const auto* gone = static_cast<const xcb_destroy_notify_event_t*>(message);
            if (gone->window == trayWindow_ && trayWindow_ != XCB_WINDOW_NONE)
                QMetaObject::invokeMethod(this, &TrayWatch::lookForXEmbedTray,
                                          Qt::QueuedConnection);
            break;
        }
        default:
            break;
    }
    return false;  // Qt sees every event as well
}

void TrayWatch::notify() {
    if (changed) changed();
}

}  // namespace brimwell::tray
