/*
 * Asks a running Brimwell over the session bus to open its panel, and starts the tray application
 * with its panel open when none answers. askRunning makes a short-lived core application and a
 * named bus connection, calls ShowPanel and sorts the reply into three outcomes. run turns these
 * into exit status 0, status 1 with the reason on standard error, or a fresh tray run.
 */
#include "app/ShowCommand.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <cstdio>

#include "app/TrayApplication.h"
#include "service/UsageProperties.h"

namespace brimwell::app::ShowCommand {
namespace {

enum class Asked { shown, noneRuns, failed };

Asked askRunning(QString& error) {
    int argc = 1;
    char name[] = "brimwell";
    char* argv[] = {name, nullptr};
    // Destroyed when askRunning returns, so no core application is left when run makes the tray's
    // application.
    QCoreApplication application(argc, argv);
    const QString connectionName = QStringLiteral("show");
    Asked asked = Asked::noneRuns;
    {
        QDBusConnection bus =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName);
        if (bus.isConnected()) {
            namespace P = service::UsageProperties;
            const QDBusMessage reply =
                bus.call(QDBusMessage::createMethodCall(P::serviceName, P::objectPath,
                                                        P::interfaceName, "ShowPanel"),
                         QDBus::Block, 10 * 1000);
            if (reply.type() == QDBusMessage::ReplyMessage) {
                asked = Asked::shown;
            } else if (reply.errorName() != QDBusError::errorString(QDBusError::ServiceUnknown)) {
                asked = Asked::failed;
                error = reply.errorMessage();
            }
        }
    }
    // The connection object has left its block by now, so dropping the named connection here
    // leaves nothing that uses it.
    QDBusConnection::disconnectFromBus(connectionName);
    return asked;
}

}  // namespace

int run() {
    QString error;
    switch (askRunning(error)) {
        case Asked::shown:
            return 0;
        case Asked::failed:
            std::fprintf(stderr, "brimwell: the running Brimwell didn't open its panel: %s\n",
                         qPrintable(error));
            return 1;
        case Asked::noneRuns:
            break;
    }
    int argc = 1;
    char name[] = "brimwell";
    char* argv[] = {name, nullptr};
    return runTrayApplication(argc, argv, true);
}

}  // namespace brimwell::app::ShowCommand
