#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QFile>
#include <QXmlStreamReader>
#include <filesystem>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "app/ReportCommand.h"
#include "desktop/QtMainLoop.h"
#include "platform/Defaults.h"
#include "platform/Paths.h"
#include "service/UsageProperties.h"
#include "service/UsageService.h"
#include "support/Process.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"
#include "tests/usage/LogLines.h"

using namespace brimwell;
namespace P = service::UsageProperties;
using nlohmann::json;

namespace {

// Counts a D-Bus signal: QDBusConnection::connect needs a slot.
class SignalCounter : public QObject {
    Q_OBJECT
public:
    int count = 0;
signals:
    void counted();
public slots:
    void seen() {
        ++count;
        emit counted();
    }
};

// An ISO time `secondsAgo` before now, as Claude Code logs it.
std::string isoAgo(double secondsAgo) {
    const std::time_t t = std::time(nullptr) - static_cast<std::time_t>(secondsAgo);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000Z", std::gmtime(&t));
    return text;
}

// A home with logs as Claude Code writes them: a reply streamed over several lines, a resumed
// session that repeats the reply's last line, a subagent's file and an older reply; and the
// limits file the status line last wrote.
void writeLogs(const test::TempHome& home) {
    test::StreamedReply streamed;
    streamed.reply.timestamp = isoAgo(600);
    std::string session;
    for (const auto& line : streamed.lines()) session += line;
    test::ReplyLine older;
    older.id = "msg_old", older.requestId = "req_old", older.timestamp = isoAgo(3 * 86400);
    older.model = "claude-opus-4-1-20250805";
    home.write(".claude/projects/-home-me-app/s1.jsonl", older.line() + session);
    home.write(".claude/projects/-home-me-app/s2.jsonl", streamed.lines().back());
    test::ReplyLine agent;
    agent.id = "msg_agent", agent.requestId = "req_agent", agent.timestamp = isoAgo(60);
    agent.model = "claude-haiku-4-5-20251001";
    home.write(".claude/projects/-home-me-app/s1/subagents/agent-1.jsonl", agent.line());
}

// Claude Code's status-line input with a 5-hour share of `percent`.
std::string statusInput(double percent) {
    const double now = static_cast<double>(std::time(nullptr));
    return json{{"session_id", "abc"},
                {"model", {{"id", "claude-opus-4"}}},
                {"rate_limits",
                 {{"five_hour", {{"used_percentage", percent}, {"resets_at", now + 3600}}},
                  {"seven_day", {{"used_percentage", 7}, {"resets_at", now + 4 * 86400}}}}}}
        .dump();
}

// The tray's side: a store following the logs of the temporary home and the service over it,
// on the test's private session bus; a second connection plays the scripts that call it.
// The home is ready before the store first looks.
struct ServiceHome {
    ServiceHome() {
        test::pinLocale();
        writeLogs(home);
        std::filesystem::create_directories(home.claude() / "quillmark");
        script = home.claude() / "quillmark-statusline.sh";
        std::filesystem::copy_file(BRIMWELL_STATUSLINE_SCRIPT, script);
        runStatusLine(statusInput(42.5));
    }

    void runStatusLine(const std::string& input) const {
        ASSERT_EQ(test::run({"sh", script.string()}, input).status, 0);
    }

    test::TempHome home;
    std::filesystem::path script;
};

struct UsageServiceTest : ::testing::Test, ServiceHome {
    void SetUp() override {
        store.follow();
        ASSERT_TRUE(test::waitFor([&] { return store.updated().has_value(); }, 30000));
        ASSERT_TRUE(service.offer(QDBusConnection::sessionBus()));
        ASSERT_TRUE(client.isConnected());
    }

    ~UsageServiceTest() override {
        QDBusConnection::sessionBus().unregisterService(P::serviceName);
        QDBusConnection::sessionBus().unregisterObject(P::objectPath);
        QDBusConnection::disconnectFromBus("client");
    }

    // Calls without blocking the loop that the service answers on.
    QDBusMessage call(const QDBusMessage& message) {
        QDBusPendingCall pending = client.asyncCall(message);
        EXPECT_TRUE(test::waitFor([&] { return pending.isFinished(); }, 30000));
        return pending.reply();
    }
    static QDBusMessage method(const QString& interface, const QString& name) {
        return QDBusMessage::createMethodCall(P::serviceName, P::objectPath, interface, name);
    }
    QVariantMap getAll() {
        const QDBusMessage reply =
            call(method("org.freedesktop.DBus.Properties", "GetAll") << QString(P::interfaceName));
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        return qdbus_cast<QVariantMap>(reply.arguments().value(0));
    }
    bool answers() {
        const QDBusMessage reply = call(method("org.freedesktop.DBus.Properties", "Get")
                                        << QString(P::interfaceName) << QString("Files"));
        return reply.type() == QDBusMessage::ReplyMessage;
    }

    desktop::QtMainLoop loop;
    platform::Defaults defaults{platform::Paths::settingsFile()};
    usage::Store store{loop, defaults};
    int panelShown = 0;
    service::UsageService service{
        store, {&usage::Store::systemClock, platform::Locale::current(), [&] { ++panelShown; }}};
    QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "client");
};

// The service's properties and `--report --json` on the same home, compared number by number.
void expectSameAsReport(const QVariantMap& properties, const usage::Store& store) {
    const double now = usage::Store::systemClock();
    const json report = json::parse(app::ReportCommand::render({.json = true, .days = 7, .by = {}},
                                                               now, platform::Locale::current()));

    const service::UsageSnapshot read = P::snapshot(properties);
    EXPECT_EQ(read.files, report["files"].get<int64_t>());
    EXPECT_EQ(read.files, 3);
    ASSERT_EQ(read.periods.size(), 4u);
    for (const auto& p : read.periods) {
        SCOPED_TRACE(p.key);
        const json& r = report["periods"][p.key];
        EXPECT_EQ(p.totals.input, r["input"].get<int64_t>());
        EXPECT_EQ(p.totals.output, r["output"].get<int64_t>());
        EXPECT_EQ(p.totals.cacheWrite, r["cacheWrite"].get<int64_t>());
        EXPECT_EQ(p.totals.cacheRead, r["cacheRead"].get<int64_t>());
        EXPECT_EQ(p.totals.replies, r["replies"].get<int64_t>());
        EXPECT_DOUBLE_EQ(p.cost, r["costUSD"].get<double>());
    }
    // The streamed reply counts once with its final output, the subagent's reply too.
    EXPECT_EQ(read.period("today")->totals.replies, 2);
    EXPECT_EQ(read.period("allTime")->totals.replies, 3);
    EXPECT_EQ(properties["Updated"].toDouble(), *store.updated());

    // Each window as the report has it, its pace included.
    const json& limits = report["limits"];
    ASSERT_TRUE(read.limits);
    EXPECT_EQ(read.limits->captured, limits["captured"].get<double>());
    auto expectWindow = [&](const char* property, const json& r) {
        SCOPED_TRACE(property);
        const QVariantMap w = qdbus_cast<QVariantMap>(properties[property]);
        if (r.is_null()) {
            EXPECT_TRUE(w.isEmpty());
            return;
        }
        EXPECT_EQ(w["percent"].toDouble(), r["percent"].get<double>());
        EXPECT_EQ(w.value("resets", 0.0).toDouble(),
                  r["resets"].is_null() ? 0.0 : r["resets"].get<double>());
        if (r["pace"].is_null()) {
            EXPECT_FALSE(w.contains("projected"));
        } else {
            EXPECT_NEAR(w["projected"].toDouble(), r["pace"]["projected"].get<double>(), 0.01);
        }
    };
    expectWindow("FiveHour", limits["fiveHour"]);
    expectWindow("Week", limits["week"]);
    expectWindow("Budget", limits["budget"]);
    if (!limits["budget"].is_null()) {
        const QVariantMap b = qdbus_cast<QVariantMap>(properties["Budget"]);
        EXPECT_EQ(b["used"].toDouble(), limits["budget"]["used"].get<double>());
        EXPECT_EQ(b["limit"].toDouble(), limits["budget"]["limit"].get<double>());
        EXPECT_EQ(b["unit"].toString().toStdString(), limits["budget"]["unit"].get<std::string>());
        EXPECT_EQ(b["period"].toString().toStdString(),
                  limits["budget"]["period"].get<std::string>());
        EXPECT_EQ(b["own"].toBool(), limits["budget"]["own"].get<bool>());
        EXPECT_EQ(read.limits->budget->limit, limits["budget"]["limit"].get<double>());
    }
}

TEST_F(UsageServiceTest, PropertiesSayWhatTheReportSays) {
    SCOPED_TRACE("both windows, the week with a pace");
    const QVariantMap properties = getAll();
    ASSERT_TRUE(qdbus_cast<QVariantMap>(properties["Week"]).contains("projected"));
    expectSameAsReport(properties, store);
}

TEST_F(UsageServiceTest, PropertiesOfABudgetSayWhatTheReportSays) {
    const double now = usage::Store::systemClock();
    runStatusLine(json{{"budget",
                        {{"used_percentage", 30},
                         {"resets_at", now + 86400},
                         {"used", 3},
                         {"limit", 10},
                         {"period", "week"},
                         {"window", 604800},
                         {"unit", "EUR"}}}}
                      .dump());
    ASSERT_TRUE(test::waitFor([&] { return store.limits() && store.limits()->budget; }, 30000));
    expectSameAsReport(getAll(), store);
}

TEST_F(UsageServiceTest, ChangedComesAfterAStatusLineRunWithTheNewShare) {
    SignalCounter changed;
    ASSERT_TRUE(client.connect(P::serviceName, P::objectPath, P::interfaceName, "Changed", &changed,
                               SLOT(seen())));
    runStatusLine(statusInput(77));
    // Each Changed is followed by a read, as a status bar does, until one shows the new share.
    int seen = 0;
    EXPECT_TRUE(test::waitFor(
        [&] {
            if (changed.count == seen) return false;
            seen = changed.count;
            const auto read = P::snapshot(getAll());
            return read.limits && read.limits->fiveHour && read.limits->fiveHour->percent == 77;
        },
        30000));
}

TEST_F(UsageServiceTest, ChangedIsCoalescedWhenTheStoreChangesFast) {
    SignalCounter changed;
    ASSERT_TRUE(client.connect(P::serviceName, P::objectPath, P::interfaceName, "Changed", &changed,
                               SLOT(seen())));
    std::optional<double> told;  // what the store held when the last Changed came
    QObject::connect(&changed, &SignalCounter::counted, [&] { told = store.updated(); });
    // Forty scans one after the other, each publishing a new update time, as fast as the store
    // can.
    std::set<double> updates;
    const auto observer = store.observe([&] {
        QTimer::singleShot(0, [&] {
            if (updates.insert(*store.updated()).second && updates.size() < 40) store.scan();
        });
    });
    QElapsedTimer clock;
    clock.start();
    store.scan();
    ASSERT_TRUE(test::waitFor([&] { return updates.size() >= 40; }, 60000));
    // The last of them is told too: a Changed comes once the store holds it.
    ASSERT_TRUE(test::waitFor([&] { return told == store.updated(); }, 30000));
    // However fast they came, a Changed for every quarter of a second that passed at most.
    const int seconds = int(clock.elapsed() / 1000);
    EXPECT_LE(changed.count, 4 * (seconds + 1) + 1);
}

// Any program on the session bus may call: mistyped, oversized and unknown calls get errors,
// and a flood of calls leaves the service answering, scanning at most once a second and
// opening the panel without a pile-up.
TEST_F(UsageServiceTest, HostileCallsGetErrorsAndAFloodNeitherCrashesNorPilesUp) {
    const QString properties = "org.freedesktop.DBus.Properties";
    const QString huge(4 << 20, QChar('x'));
    struct Case {
        const char* what;
        QDBusMessage message;
    };
    const Case cases[] = {
        {"ShowPanel with an argument", method(P::interfaceName, "ShowPanel") << 42},
        {"Refresh with a huge string", method(P::interfaceName, "Refresh") << huge},
        {"an unknown method", method(P::interfaceName, "DropTables")},
        {"a method name as long as the bus allows", method(P::interfaceName, QString(255, 'M'))},
        {"Get with numbers", method(properties, "Get") << 1 << 2},
        {"Get of an unknown property", method(properties, "Get")
                                           << QString(P::interfaceName) << huge},
        {"Get of another interface", method(properties, "Get") << huge << QString("Files")},
        {"Set of a read-only property", method(properties, "Set")
                                            << QString(P::interfaceName) << QString("Files")
                                            << QVariant::fromValue(QDBusVariant(qlonglong(7)))},
        {"Set with a mistyped value", method(properties, "Set")
                                          << QString(P::interfaceName) << QString("FiveHour")
                                          << QVariant::fromValue(QDBusVariant(huge))},
        {"GetAll with a number", method(properties, "GetAll") << 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(call(c.message).type(), QDBusMessage::ErrorMessage);
    }
    EXPECT_EQ(panelShown, 0);
    EXPECT_EQ(P::snapshot(getAll()).files, 3);

    int published = 0;
    const auto observer = store.observe([&] { ++published; });
    QElapsedTimer clock;
    clock.start();
    // 9,000 calls, as many in flight as the bus lets one connection have.
    const QDBusMessage kinds[] = {method(P::interfaceName, "Refresh"),
                                  method(P::interfaceName, "ShowPanel"),
                                  method(properties, "GetAll") << QString(P::interfaceName)};
    std::vector<QDBusPendingCall> flood;
    int sent = 0, answered = 0, failed = 0;
    ASSERT_TRUE(test::waitFor(
        [&] {
            std::erase_if(flood, [&](const QDBusPendingCall& c) {
                if (!c.isFinished()) return false;
                ++answered;
                failed += c.isError();
                return true;
            });
            for (; sent < 9000 && flood.size() < 100; ++sent)
                flood.push_back(client.asyncCall(kinds[sent % 3]));
            return answered == 9000;
        },
        120000));
    EXPECT_EQ(failed, 0);
    EXPECT_TRUE(answers());
    // The refreshes asked for are done by a scan after the flood.
    ASSERT_TRUE(test::waitFor([&] { return published > 0; }, 30000));
    const int seconds = int(clock.elapsed() / 1000);
    // A scan publishes its update time and at most three more properties.
    EXPECT_LE(published, 4 * (seconds + 2));
    EXPECT_GE(panelShown, 1);
    EXPECT_LT(panelShown, 3000);
}

// The members in an introspection text's interface, one line each: "method Name(in s, out v)",
// "signal Name(s)", "property Name a{sv} read"; annotations are left out.
std::set<std::string> members(const QString& xml) {
    std::set<std::string> out;
    QXmlStreamReader reader(xml);
    bool inside = false;
    std::string current;
    auto close = [&] {
        if (!current.empty()) out.insert(current + ")");
        current.clear();
    };
    while (!reader.atEnd()) {
        reader.readNext();
        const auto name = reader.name();
        const auto a = reader.attributes();
        if (reader.isStartElement() && name == u"interface")
            inside = a.value("name") == QLatin1String(P::interfaceName);
        if (!inside || !reader.isStartElement()) continue;
        if (name == u"method" || name == u"signal") {
            close();
            current = name.toString().toStdString() + " " +
                      a.value("name").toString().toStdString() + "(";
        } else if (name == u"arg") {
            current += a.value("direction").toString().toStdString() + " " +
                       a.value("type").toString().toStdString() + ",";
        } else if (name == u"property") {
            close();
            out.insert("property " + a.value("name").toString().toStdString() + " " +
                       a.value("type").toString().toStdString() + " " +
                       a.value("access").toString().toStdString());
        }
    }
    close();
    return out;
}

TEST_F(UsageServiceTest, InterfaceDescriptionInTheRepositoryIsWhatTheObjectExports) {
    const QDBusMessage reply = call(method("org.freedesktop.DBus.Introspectable", "Introspect"));
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage);
    QFile file(BRIMWELL_INTERFACE_XML);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto documented = members(QString::fromUtf8(file.readAll()));
    EXPECT_EQ(documented.size(), 10u);
    EXPECT_EQ(members(reply.arguments().value(0).toString()), documented);
}

}  // namespace

#include "UsageServiceTest.moc"
