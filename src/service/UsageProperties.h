#pragma once

#include <QDBusArgument>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QVariantMap>
#include <optional>

#include "limits/Limits.h"
#include "service/UsageSnapshot.h"

// The running program's usage on the session bus: its names, and the properties' D-Bus values
// made from a snapshot and read back into one. resources/io.github.brimwell.brimwell.Usage.xml
// describes them.
namespace brimwell::service::UsageProperties {

inline constexpr char serviceName[] = "io.github.brimwell.brimwell";
inline constexpr char objectPath[] = "/io/github/brimwell/brimwell";
inline constexpr char interfaceName[] = "io.github.brimwell.brimwell.Usage";

// One period's totals, (xxxxxxd) on the bus.
struct PeriodTotals {
    qint64 input = 0, output = 0, cacheWrite = 0, cacheRead = 0, replies = 0, total = 0;
    double costUSD = 0;
};
using Periods = QMap<QString, PeriodTotals>;  // a{s(xxxxxxd)}, keyed "today" and so on

// Makes the types above known to Qt's D-Bus marshalling; once, before they cross the bus.
void registerTypes();

Periods periods(const std::vector<UsageSnapshot::Period>& periods);
// A window's share and reset, with its pace at `now`: keys "percent", "resets", "projected",
// "limitAt", each present only when known; empty without the window.
QVariantMap window(const std::optional<limits::Limits::Window>& w, double length, double now);
// The same for a budget, with "used", "limit", "period", "length", "unit" and "own".
QVariantMap budget(const std::optional<limits::Limits::Budget>& b, double now);
// A time for the bus: seconds since 1970, 0 for none.
double time(std::optional<double> t);

// The snapshot in the properties as Properties.GetAll gives them. Whatever is missing or of
// another type than described reads as absent: the name may belong to any program.
UsageSnapshot snapshot(const QVariantMap& properties);

}  // namespace brimwell::service::UsageProperties

QDBusArgument& operator<<(QDBusArgument& out,
                          const brimwell::service::UsageProperties::PeriodTotals& p);
const QDBusArgument& operator>>(const QDBusArgument& in,
                                brimwell::service::UsageProperties::PeriodTotals& p);

Q_DECLARE_METATYPE(brimwell::service::UsageProperties::PeriodTotals)
Q_DECLARE_METATYPE(brimwell::service::UsageProperties::Periods)
