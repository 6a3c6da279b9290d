// How soon a change reaches the running tray program's notifier items: from the status-line
// script writing a new share to the item's new tooltip, and from a reply appended to a session
// log to the new share of an own limit in tokens (the store's new totals, as the tooltip states
// them; the panel redraws from the same publication). The program runs in a temporary home on
// this process's session bus, where this process plays the StatusNotifierWatcher and its host.
// Run it on a private bus: bench/latency-bench.sh.
//
//   brimwell-latency BRIMWELL STATUSLINE_SCRIPT [CHANGES]
#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench/ReplyLines.h"
#include "tests/tray/FakeWatcher.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Every NewToolTip on the bus, with the time it came and the tooltip it announced.
class ToolTips : public QObject {
    Q_OBJECT

public:
    ToolTips() {
        QDBusConnection::sessionBus().connect(
            QString(), QString(), QStringLiteral("org.kde.StatusNotifierItem"),
            QStringLiteral("NewToolTip"), this, SLOT(changed(QDBusMessage)));
    }
    // Called with the tooltip's title and text and the time the signal came.
    std::function<void(const QString&, Clock::time_point)> seen;

private slots:
    void changed(const QDBusMessage& message) {
        const auto at = Clock::now();
        QDBusMessage get = QDBusMessage::createMethodCall(
            message.service(), message.path(), QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("Get"));
        get << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("ToolTip");
        const QDBusMessage reply = QDBusConnection::sessionBus().call(get);
        if (reply.arguments().isEmpty()) return;
        const QDBusArgument tip =
            reply.arguments().first().value<QDBusVariant>().variant().value<QDBusArgument>();
        QString icon, title, text;
        tip.beginStructure();
        tip >> icon;
        tip.beginArray();
        while (!tip.atEnd()) {
            int width, height;
            QByteArray bytes;
            tip.beginStructure();
            tip >> width >> height >> bytes;
            tip.endStructure();
        }
        tip.endArray();
        tip >> title >> text;
        tip.endStructure();
        if (seen) seen(title + QLatin1Char('\n') + text, at);
    }
};

// Runs the event loop until `done` holds; false after `seconds`.
bool waitFor(const std::function<bool()>& done, double seconds) {
    QDeadlineTimer deadline(static_cast<qint64>(seconds * 1000));
    QTimer wake;
    wake.start(5);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

void report(const char* name, std::vector<double> latencies) {
    std::sort(latencies.begin(), latencies.end());
    const auto at = [&](double q) {
        return latencies[static_cast<size_t>(std::ceil(q * static_cast<double>(latencies.size()))) -
                         1];
    };
    std::printf("%-46s n=%zu  p50 %.3f s  p95 %.3f s  max %.3f s\n", name, latencies.size(),
                at(0.5), at(0.95), latencies.back());
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s BRIMWELL STATUSLINE_SCRIPT [CHANGES]\n", argv[0]);
        return 2;
    }
    const int changes = argc > 3 ? std::atoi(argv[3]) : 20;
    const int warmup = 2;

    const char* temp = std::getenv("TMPDIR");
    std::string where = std::string(temp && *temp ? temp : "/tmp") + "/brimwell-latency.XXXXXX";
    std::vector<char> name(where.begin(), where.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) return 1;
    const fs::path home = name.data();
    fs::create_directories(home / ".claude/projects/p");
    fs::create_directories(home / ".config/brimwell");
    fs::create_directories(home / "run");
    fs::permissions(home / "run", fs::perms::owner_all);
    // An own limit of 10 million tokens a day: each reply of 100,000 tokens moves it by 1 %.
    std::ofstream(home / ".config/brimwell/settings.json")
        << R"({"loginDefaultApplied": true, "own.on": true, "own.unit": "tokens",)"
        << R"( "own.amount": 10, "own.period": "day"})";
    fs::copy_file(argv[2], home / ".claude/quillmark-statusline.sh");

    brimwell::test::FakeWatcher watcher;
    ToolTips tips;
    QString latest;
    Clock::time_point latestAt;
    tips.seen = [&](const QString& text, Clock::time_point at) {
        latest = text;
        latestAt = at;
    };

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("CLAUDE_CONFIG_DIR"));
    const QString h = QString::fromStdString(home.string());
    env.insert(QStringLiteral("HOME"), h);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), h + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), h + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), h + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), h + QStringLiteral("/.local/state"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), h + QStringLiteral("/run"));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QString::fromLocal8Bit(argv[1]), {});
    int status = 0;
    if (!waitFor([&] { return latest.contains(QStringLiteral("Your daily limit")); }, 30)) {
        std::fprintf(stderr, "the program's items never showed the own limit (last: %s)\n",
                     qPrintable(latest));
        status = 1;
    }

    std::mt19937 random(7);
    // Some changes come while the waves of the one before still move (for 3 s), most after.
    std::uniform_real_distribution<double> pause(0.2, 8);
    // Runs `change` for each step and measures until the tooltip holds its text.
    const auto measure = [&](const char* title, const std::function<void(int)>& change,
                             const std::function<QString(int)>& shows) {
        std::vector<double> latencies;
        for (int i = 0; i < warmup + changes && status == 0; ++i) {
            // Changes come at any moment of the program's timers.
            waitFor([] { return false; }, pause(random));
            change(i);
            const auto written = Clock::now();
            const QString wanted = shows(i);
            if (!waitFor([&] { return latest.contains(wanted); }, 30)) {
                std::fprintf(stderr, "%s: no tooltip with \"%s\" (last: %s)\n", title,
                             qPrintable(wanted), qPrintable(latest));
                status = 1;
            } else if (i >= warmup) {
                latencies.push_back(seconds(latestAt - written));
            }
        }
        if (status == 0) report(title, latencies);
    };

    const double now =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    uint64_t reply = 1;
    measure(
        "log line appended -> own limit's new share",
        [&](int) {
            // 100,000 tokens in all (4 input, 120 cache write, 20,000 cache read).
            const std::string line = brimwell::bench::replyLine(reply++, now - 1, 79'876);
            const int fd = ::open((home / ".claude/projects/p/s.jsonl").c_str(),
                                  O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
            [[maybe_unused]] auto n = ::write(fd, line.data(), line.size());
            ::close(fd);
        },
        [&](int i) { return QStringLiteral(": %1% (").arg(i + 1); });

    measure(
        "status line writes a share -> new tooltip",
        [&](int i) {
            const std::string input = R"({"rate_limits":{"five_hour":{"used_percentage":)" +
                                      std::to_string(30 + i) + R"(,"resets_at":)" +
                                      std::to_string(static_cast<long long>(now) + 9000) +
                                      R"(},"seven_day":{"used_percentage":17}}})";
            QProcess script;
            script.setProcessEnvironment(env);
            script.start(QStringLiteral("/bin/sh"),
                         {h + QStringLiteral("/.claude/quillmark-statusline.sh")});
            script.write(input.data(), static_cast<qint64>(input.size()));
            script.closeWriteChannel();
            script.waitForFinished();
        },
        [&](int i) { return QStringLiteral("5 hours: %1%").arg(30 + i); });

    program.terminate();
    program.waitForFinished(5000);
    std::error_code ignored;
    fs::remove_all(home, ignored);
    return status;
}

#include "LatencyBench.moc"
