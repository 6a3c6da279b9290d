#include "app/WatchCommand.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>

#include "platform/Locale.h"
#include "service/UsageWatch.h"
#include "usage/Store.h"

namespace brimwell::app::WatchCommand {
namespace {

// Writes all of `text` to standard output; false once the output is gone (EPIPE, a closed
// descriptor, a full disk).
bool writeOut(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

}  // namespace

int run(WatchLine::Format format) {
    // A bar that goes away closes the pipe: the next write fails with EPIPE instead of a signal.
    std::signal(SIGPIPE, SIG_IGN);
    int argc = 1;
    char name[] = "brimwell";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);

    if (!writeOut(WatchLine::header(format))) return 0;
    const platform::Locale locale = platform::Locale::current();
    service::UsageWatch watch(QDBusConnection::sessionBus());
    std::string last;
    bool saidFromLogs = false;
    auto show = [&] {
        if (watch.fromLogs() != saidFromLogs) {
            saidFromLogs = watch.fromLogs();
            std::fputs(saidFromLogs
                           ? "brimwell: Brimwell isn't running; counting Claude Code's logs here\n"
                           : "brimwell: following the running Brimwell\n",
                       stderr);
        }
        std::string line = WatchLine::line(format, watch.usage(), watch.fromLogs(),
                                           usage::Store::systemClock(), locale);
        if (line == last) return;
        last = std::move(line);
        if (!writeOut(last)) QCoreApplication::exit(0);
    };
    QObject::connect(&watch, &service::UsageWatch::changed, &application, show);
    // Texts that follow the clock (a reset passing, the pace) are looked at again each minute.
    QTimer clock;
    QObject::connect(&clock, &QTimer::timeout, &application, show);
    clock.start(60 * 1000);
    // A pipe whose reader has gone reports an error to poll: leave then, without waiting for the
    // next change to find out.
    QSocketNotifier closed(STDOUT_FILENO, QSocketNotifier::Exception);
    QObject::connect(&closed, &QSocketNotifier::activated, &application,
                     [] { QCoreApplication::exit(0); });
    watch.start();
    return QCoreApplication::exec();
}

}  // namespace brimwell::app::WatchCommand
