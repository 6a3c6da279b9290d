#pragma once

#include <QAbstractNativeEventFilter>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>

struct xcb_connection_t;

namespace brimwell::tray {

// Which trays the session has now, followed for the life of the program: panels start after the
// programs of a login session, and restart. Two kinds:
// - a StatusNotifierWatcher on the session bus with a host registered: its name appearing,
//   changing owner or going, and the hosts it announces;
// - an XEmbed tray on X11: the owner of the selection _NET_SYSTEM_TRAY_S<screen>, which a new
//   tray announces with a MANAGER message to the root window and which goes with its window.
// Main thread only.
class TrayWatch : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    TrayWatch();
    ~TrayWatch() override;

    // Whether a watcher with a host is on the bus; false until the first answer has come.
    bool notifierHost() const { return notifierHost_; }
    // Whether the watcher has answered once (or said by its absence that there is none).
    bool notifierKnown() const { return notifierKnown_; }
    // Whether an XEmbed tray holds the selection (always false away from X11).
    bool xembedTray() const { return trayWindow_ != 0; }

    // Called (from the event loop) when any of the above may have changed.
    std::function<void()> changed;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

private slots:
    void askNotifier();

private:
    void lookForXEmbedTray();
    void notify();

    QDBusServiceWatcher watcher_;
    QTimer again_;      // asks again while a watcher has no host yet
    int retries_ = 0;   // asked again since the watcher last changed owner
    int question_ = 0;  // the latest question; older answers are dropped
    bool notifierKnown_ = false;
    bool notifierHost_ = false;

    xcb_connection_t* x_ = nullptr;
    std::uint32_t selection_ = 0;   // the atom _NET_SYSTEM_TRAY_S<screen>
    std::uint32_t manager_ = 0;     // the atom MANAGER
    std::uint32_t trayWindow_ = 0;  // the selection's owner, 0 when none
};

}  // namespace brimwell::tray
