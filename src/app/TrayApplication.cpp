#include "app/TrayApplication.h"

#include <malloc.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QPalette>
#include <QSocketNotifier>
#include <QStyle>
#include <QStyleFactory>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "app/SelfTest.h"
#include "menubar/AppDelegate.h"
#include "menubar/Popup.h"
#include "panel/Panel.h"
#include "panel/PanelStyle.h"
#include "platform/DesktopSettings.h"
#include "platform/InstanceLock.h"
#include "platform/LoginItem.h"
#include "platform/Paths.h"
#include "platform/QtMainLoop.h"
#include "platform/SettingsKeys.h"
#include "platform/StatusItemFactory.h"
#include "statusline/StatusLineSetup.h"
#include "usage/Store.h"

namespace brimwell::app {

namespace {

namespace Keys = platform::SettingsKeys;

constexpr const char* noDesktop =
    "Brimwell needs a desktop session (X11 or Wayland); try brimwell --report\n";

// Qt ends the process with abort() when it cannot reach the display. While the application
// object is made, that fatal message becomes our own explanation and exit status 1, and Qt's
// warnings about the missing display are not shown.
bool creatingApplication = false;
QtMessageHandler qtHandler = nullptr;

void startupMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (creatingApplication) {
        if (type == QtFatalMsg) {
            std::fputs(noDesktop, stderr);
            std::_Exit(1);
        }
        return;
    }
    qtHandler(type, context, text);
}

bool displayNamed() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (platform && *platform) || (x11 && *x11) || (wayland && *wayland);
}

// SIGTERM and SIGINT end the event loop, so the program quits the normal way. A signal that
// comes before the loop runs (while start-up waits for a tray) is remembered.
int signalPipe[2] = {-1, -1};
bool quitBeforeLoop = false;

void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] auto written = ::write(signalPipe[1], &byte, 1);
}

void quitOnSignals(QApplication& application) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &application);
    QObject::connect(notifier, &QSocketNotifier::activated, &application, [] {
        char byte;
        [[maybe_unused]] auto got = ::read(signalPipe[0], &byte, 1);
        quitBeforeLoop = true;
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

// Qt 6.4 does not follow the desktop portal's colour scheme by itself: when the desktop asks
// for dark (or light) and the palette says otherwise, the panel gets a palette that agrees.
void followColourScheme(const platform::DesktopSettings& desktop) {
    const auto dark = desktop.prefersDark();
    if (!dark) return;
    const bool paletteDark = QApplication::palette().color(QPalette::Window).lightness() < 128;
    if (paletteDark == *dark) return;
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(*dark ? panel::PanelStyle::darkPalette()
                                   : QApplication::style()->standardPalette());
}

}  // namespace

int runTrayApplication(int argc, char** argv) {
    // glibc raises the size from which a block gets pages of its own each time such a block is
    // freed, so in a program that runs for days the growing record lists end up among smaller
    // blocks whose holes are never given back. A fixed size keeps large blocks returnable.
    mallopt(M_MMAP_THRESHOLD, 128 << 10);

    const bool alone = !std::getenv("BRIMWELL_ALLOW_SECOND");
    const auto lock = alone ? platform::InstanceLock::take() : std::nullopt;
    if (alone && !lock) return 0;  // another Brimwell runs: leave without a sign
    if (!displayNamed()) {
        std::fputs(noDesktop, stderr);
        return 1;
    }

    // Every frame of the animation repaints two tiny tray icons. Through X11 shared memory Qt
    // waits for the X server after each of those repaints, which costs more than copying a few
    // hundred pixels over the socket: without it the animation takes about half the CPU time.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");

    qtHandler = qInstallMessageHandler(startupMessages);
    creatingApplication = true;
    QApplication application(argc, argv);
    creatingApplication = false;
    QApplication::setApplicationName("brimwell");
    QApplication::setApplicationDisplayName("Brimwell");
    QApplication::setQuitOnLastWindowClosed(false);
    quitOnSignals(application);

    platform::QtMainLoop loop;
    platform::Defaults defaults(platform::Paths::settingsFile());
    defaults.watch(loop);

    // Started at login from now on, once; later the user decides in the panel.
    if (!defaults.boolean(Keys::loginDefaultApplied)) {
        defaults.set(Keys::loginDefaultApplied, true);
        try {
            platform::LoginItem::enable(QCoreApplication::applicationFilePath().toStdString());
        } catch (const std::exception&) {
            // Not retried: the flag is set, and the panel's checkbox shows the truth.
        }
    }

    statusline::StatusLineSetup::refreshScript();
    usage::Store store(loop, defaults);
    store.follow();
    platform::DesktopSettings desktop;

    auto trayLook = [&] {
        return desktop.trayAppearance(defaults.text(Keys::trayAppearance).value_or("auto"));
    };
    auto item = platform::createStatusItem({trayLook, [&] { return desktop.screenLocked(); }});

    auto* panel = new panel::Panel(store, defaults);
    menubar::Popup popup(panel);
    popup.opening = [panel] { panel->aboutToShow(); };
    QObject::connect(panel, &panel::Panel::quitRequested, &application, &QCoreApplication::quit);

    menubar::AppDelegate controller(
        *item, store, defaults, loop,
        {&usage::Store::systemClock, [&] { return desktop.reduceMotion(); },
         [&](const QRect& anchor) { popup.toggle(anchor); }, platform::Locale::current()});
    item->refreshRequested = [&] { store.scan(); };
    item->quitRequested = [] { QCoreApplication::quit(); };
    QObject::connect(&desktop, &platform::DesktopSettings::changed, &application, [&] {
        followColourScheme(desktop);
        controller.desktopChanged();
    });
    controller.start();

    std::optional<SelfTest> selfTest;
    if (std::getenv("BRIMWELL_SELFTEST")) {
        selfTest.emplace(defaults, *item, [] { QCoreApplication::quit(); });
        selfTest->start();
    }
    if (quitBeforeLoop) return 0;
    return QApplication::exec();
}

}  // namespace brimwell::app
