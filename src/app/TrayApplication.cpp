#include "app/TrayApplication.h"

#include <malloc.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QDBusConnection>
#include <QLibraryInfo>
#include <QLocale>
#include <QPalette>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QStyle>
#include <QTimer>
#include <QTranslator>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "app/SelfTest.h"
#include "controller/AppDelegate.h"
#include "controller/LimitAlerts.h"
#include "controller/Popup.h"
#include "desktop/DesktopSettings.h"
#include "desktop/Notifications.h"
#include "desktop/QtMainLoop.h"
#include "panel/ControlStyle.h"
#include "panel/Panel.h"
#include "panel/PanelStyle.h"
#include "platform/AtomicFile.h"
#include "platform/InstanceLock.h"
#include "platform/LoginItem.h"
#include "platform/Paths.h"
#include "platform/Setting.h"
#include "platform/SettingsKeys.h"
#include "platform/Translate.h"
#include "service/UsageService.h"
#include "statusline/StatusLineSetup.h"
#include "tray/StatusItemFactory.h"
#include "usage/Store.h"

namespace brimwell::app {

namespace {

namespace Keys = platform::SettingsKeys;

void sayNoDesktop() {
    std::fprintf(stderr, "%s\n",
                 platform::translate(
                     "Brimwell needs a desktop session (X11 or Wayland); try brimwell --report"));
}

// The Qt platform plugin that the session asked for and Qt could not find ("wayland" without
// the package qt6-wayland), from Qt's warning while the application object is made.
QString missingPlugin;

// Qt ends the process with abort() when it cannot reach the display. While the application
// object is made (and only then) this handler takes Qt's messages: the fatal one becomes our own
// explanation and exit status 1, and Qt's warnings about the missing display are not shown.
void startupMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    static const QRegularExpression notFound(
        QStringLiteral("Could not find the Qt platform plugin \"([^\"]+)\""));
    if (const auto match = notFound.match(message); match.hasMatch() && missingPlugin.isEmpty())
        missingPlugin = match.captured(1);
    if (type != QtFatalMsg) return;
    if (missingPlugin.isEmpty())
        sayNoDesktop();
    else if (missingPlugin == QLatin1String("wayland"))
        std::fprintf(stderr, "%s\n",
                     platform::translate(
                         "Brimwell can't find Qt's Wayland platform plugin, which this Wayland "
                         "session needs; install the package qt6-wayland (sudo apt install "
                         "qt6-wayland)"));
    else
        // TRANSLATORS: %s is the name of a Qt platform plugin, "xcb".
        std::fprintf(stderr, "%s\n",
                     platform::fill(platform::translate("Brimwell can't find Qt's \"%s\" "
                                                        "platform plugin that this session asks "
                                                        "for"),
                                    {missingPlugin.toStdString()})
                         .c_str());
    std::_Exit(1);
}

bool displayNamed() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (platform && *platform) || (x11 && *x11) || (wayland && *wayland);
}

// SIGTERM and SIGINT end the event loop, so the program quits the normal way. The handler can
// only write to a pipe, which the event loop reads.
int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] auto written = ::write(signalPipe[1], &byte, 1);
}

// A signal that comes before the loop runs waits in the pipe until the loop reads it.
void quitOnSignals(QApplication& application) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &application);
    QObject::connect(notifier, &QSocketNotifier::activated, &application, [] {
        char byte;
        [[maybe_unused]] auto got = ::read(signalPipe[0], &byte, 1);
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

// Qt 6.4 follows neither the desktop portal's colour scheme nor what desktops without one say
// (KDE's colour scheme, XFCE's GTK theme, LXQt's theme): when the desktop asks for dark (or
// light) and the palette says otherwise, the panel gets a style and palette that agree.
void followColourScheme(const desktop::DesktopSettings& desktop) {
    const auto dark = desktop.prefersDark();
    if (!dark) return;
    const bool paletteDark = QApplication::palette().color(QPalette::Window).lightness() < 128;
    if (paletteDark == *dark) return;
    QApplication::setStyle(new panel::ControlStyle);
    QApplication::setPalette(*dark ? panel::PanelStyle::darkPalette()
                                   : QApplication::style()->standardPalette());
}

}  // namespace

int runTrayApplication(int argc, char** argv, bool showPanel) {
    // glibc raises the size from which a block gets pages of its own each time such a block is
    // freed, so in a program that runs for days the growing record lists end up among smaller
    // blocks whose holes are never given back. A fixed size keeps large blocks returnable.
    mallopt(M_MMAP_THRESHOLD, 128 << 10);

    const bool alone = !std::getenv("BRIMWELL_ALLOW_SECOND");
    const auto lock = alone ? platform::InstanceLock::take() : std::nullopt;
    if (alone && !lock) return 0;  // another Brimwell runs: leave without a sign
    if (lock && lock->problem()) std::fprintf(stderr, "%s\n", lock->problem()->c_str());
    if (!displayNamed()) {
        sayNoDesktop();
        return 1;
    }

    // Every frame of the animation repaints two tiny tray icons. Through X11 shared memory Qt
    // waits for the X server after each of those repaints, which costs more than copying a few
    // hundred pixels over the socket: without it the animation takes about half the CPU time.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");

    const QtMessageHandler qtHandler = qInstallMessageHandler(startupMessages);
    QApplication application(argc, argv);
    qInstallMessageHandler(qtHandler);
    QApplication::setApplicationName("brimwell");
    QApplication::setApplicationDisplayName("Brimwell");
    QApplication::setQuitOnLastWindowClosed(false);
    quitOnSignals(application);
    // Qt's own texts (the folder chooser's buttons, a text field's menu) in the user's language,
    // where Qt's catalogue for it is installed (qt6-translations-l10n).
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);

    desktop::QtMainLoop loop;
    // Holding the lock, no other Brimwell writes the settings: what a killed write left can go.
    if (lock && !lock->problem())
        platform::AtomicFile::removeLeftovers(platform::Paths::settingsFile());
    platform::Defaults defaults(platform::Paths::settingsFile());
    defaults.watch(loop);
    // First of the settings' observers: everything after it finds Claude Code's folder in use.
    const platform::Subscription claudeDir = platform::Setting::followClaudeDir(defaults);

    // Started at login from now on, once; later the user decides in the panel.
    platform::LoginItem::applyDefault(defaults,
                                      QCoreApplication::applicationFilePath().toStdString());

    statusline::StatusLineSetup::refreshScript();
    usage::Store store(loop, defaults);
    store.follow();
    desktop::DesktopSettings desktop;

    auto trayLook = [&] {
        return desktop.trayAppearance(platform::Setting::text(defaults, Keys::trayAppearance));
    };
    auto item = tray::createStatusItem({trayLook, [&] { return desktop.screenLocked(); }});

    auto* panel = new panel::Panel(store, defaults);
    controller::Popup popup(panel);
    QObject::connect(panel, &panel::Panel::quitRequested, &application, &QCoreApplication::quit);

    controller::AppDelegate controller(
        *item, store, defaults, loop,
        {&usage::Store::systemClock, [&] { return desktop.reduceMotion(); },
         [&](const QRect& anchor) { popup.toggle(anchor); }, platform::Locale::current()});
    popup.opening = [&] {
        panel->aboutToShow();
        controller.popupShown(true);
    };
    popup.closed = [&] { controller.popupShown(false); };
    popup.arrange = [panel](int columns) { panel->setColumns(columns); };
    item->refreshRequested = [&] { store.scan(); };
    item->quitRequested = [] { QCoreApplication::quit(); };
    followColourScheme(desktop);
    QObject::connect(&desktop, &desktop::DesktopSettings::changed, &application, [&] {
        followColourScheme(desktop);
        controller.desktopChanged();
    });
    controller.start();

    // Opens the popup at the mouse pointer, or leaves it open.
    auto showPopup = [&] {
        if (!popup.isVisible()) popup.toggle({});
    };
    // Warnings before a limit is reached; a click on one opens the panel.
    desktop::Notifications notifications;
    QObject::connect(&notifications, &desktop::Notifications::activated, &application, showPopup);
    controller::LimitAlerts alerts(
        store, defaults, loop,
        {&usage::Store::systemClock, platform::Locale::current(),
         [&](const limits::AlertLedger::Alert& alert, std::function<bool()> stillDue) {
             notifications.show(QString::fromStdString(alert.summary),
                                QString::fromStdString(alert.body), std::move(stillDue));
         }});

    // Scripts and status bars read the usage over the session bus, and open the panel.
    service::UsageService usageService(
        store, {&usage::Store::systemClock, platform::Locale::current(), showPopup});
    usageService.offer(QDBusConnection::sessionBus());
    if (showPanel) QTimer::singleShot(0, &popup, showPopup);

    std::optional<SelfTest> selfTest;
    if (std::getenv("BRIMWELL_SELFTEST")) {
        selfTest.emplace(defaults, *item, [] { QCoreApplication::quit(); });
        selfTest->start();
    }
    const int status = QApplication::exec();
    // The popup outlives the controller; closing it on the way out tells nobody.
    popup.closed = nullptr;
    return status;
}

}  // namespace brimwell::app
