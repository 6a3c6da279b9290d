/*
 * Converts between a usage snapshot and the D-Bus values of the usage interface's properties:
 * periods as a typed map of structures, windows and the budget as a{sv} dictionaries, and times as
 * doubles. When writing, unknown values are left out of the dictionaries and a missing time is
 * sent as 0. When reading back, snapshot unwraps variants, checks each value's exact type or
 * signature, and treats anything else as absent, so another program's values give absent fields
 * rather than failures. The streaming operators at the end must follow the (xxxxxxd) layout field
 * by field, and registerTypes must run before Periods crosses the bus.
 */
#include "service/UsageProperties.h"

#include <QDBusMetaType>
#include <QDBusVariant>
#include <cmath>

#include "limits/Pace.h"

namespace brimwell::service::UsageProperties {
namespace {

using limits::Limits;

void putWindow(QVariantMap& map, const Limits::Window& w, std::optional<double> length,
               double now) {
    map["percent"] = w.percent;
    if (w.resets) map["resets"] = *w.resets;
    if (auto pace = limits::Pace::of(w, length, now)) {
        map["projected"] = pace->projected;
        if (pace->limitAt) map["limitAt"] = *pace->limitAt;
    }
}

// A value as it arrived, with variants and D-Bus containers of a known type opened.
QVariant plain(QVariant value) {
    // Properties.GetAll wraps values in variants, possibly nested, so every wrapper is removed
    // before the type is checked.
    while (value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

std::optional<double> number(const QVariantMap& map, const char* key) {
    const QVariant value = plain(map.value(key));
    // Only a double counts; an integer sent by another program reads as absent, and so does NaN or
    // infinity.
    if (value.userType() != QMetaType::Double) return std::nullopt;
    const double d = value.toDouble();
    return std::isfinite(d) ? std::optional(d) : std::nullopt;
}

std::optional<std::string> text(const QVariantMap& map, const char* key) {
    const QVariant value = plain(map.value(key));
    if (value.userType() != QMetaType::QString) return std::nullopt;
    return value.toString().toStdString();
}

QVariantMap dictionary(const QVariant& value) {
    const QVariant v = plain(value);
    if (v.userType() == QMetaType::QVariantMap) return v.toMap();
    // A dictionary that has not been demarshalled yet arrives as a raw QDBusArgument, and its
    // signature is checked so that qdbus_cast never reads another layout.
    if (v.userType() != qMetaTypeId<QDBusArgument>()) return {};
    const auto arg = v.value<QDBusArgument>();
    if (arg.currentSignature() != QLatin1String("a{sv}")) return {};
    return qdbus_cast<QVariantMap>(arg);
}

std::optional<Limits::Window> windowFrom(const QVariantMap& map) {
    const auto percent = number(map, "percent");
    // A window without a percent is taken as absent, whatever else it holds.
    if (!percent) return std::nullopt;
    return Limits::Window{*percent, number(map, "resets")};
}

std::optional<double> timeFrom(const QVariantMap& properties, const char* key) {
    const auto t = number(properties, key);
    // 0 is how time() writes an absent time, so reading maps 0 back to none.
    return t && *t != 0 ? t : std::nullopt;
}

}  // namespace

void registerTypes() {
    qDBusRegisterMetaType<PeriodTotals>();
    qDBusRegisterMetaType<Periods>();
}

Periods periods(const std::vector<UsageSnapshot::Period>& periods) {
    Periods out;
    for (const auto& p : periods) {
        const usage::Totals& t = p.totals;
        out.insert(QString::fromStdString(p.key),
                   {t.input, t.output, t.cacheWrite, t.cacheRead, t.replies, t.total(), p.cost});
    }
    return out;
}

QVariantMap window(const std::optional<Limits::Window>& w, double length, double now) {
    QVariantMap map;
    if (w) putWindow(map, *w, length, now);
    return map;
}

QVariantMap budget(const std::optional<Limits::Budget>& b, double now) {
    QVariantMap map;
    if (!b) return map;
    putWindow(map, b->w, b->length, now);
    map["used"] = b->used;
    map["limit"] = b->limit;
    map["period"] = QString::fromStdString(b->period);
    if (b->length) map["length"] = *b->length;
    map["unit"] = QString::fromStdString(b->unit);
    map["own"] = b->own;
    return map;
}

double time(std::optional<double> t) {
    return t.value_or(0);
}

UsageSnapshot snapshot(const QVariantMap& properties) {
    UsageSnapshot s;
    s.updated = timeFrom(properties, "Updated");
    if (const QVariant files = plain(properties.value("Files"));
        files.userType() == QMetaType::LongLong)
        s.files = files.toLongLong();

    const QVariant periodsValue = plain(properties.value("Periods"));
    if (periodsValue.userType() == qMetaTypeId<QDBusArgument>()) {
        const auto arg = periodsValue.value<QDBusArgument>();
        // A periods map of any other shape is ignored, which leaves the snapshot with no periods.
        if (arg.currentSignature() == QLatin1String("a{s(xxxxxxd)}")) {
            // In the order of the report, whatever order the map has.
            const auto map = qdbus_cast<Periods>(arg);
            // Keys other than these four are dropped and missing ones are skipped, so the vector
            // can hold fewer than four periods.
            for (const char* key : {"last5Hours", "today", "last7Days", "allTime"}) {
                const auto it = map.find(key);
                if (it == map.end()) continue;
                const PeriodTotals& p = it.value();
                s.periods.push_back(
                    {key, {p.input, p.output, p.cacheWrite, p.cacheRead, p.replies}, p.costUSD});
            }
        }
    }

    Limits l;
    l.fiveHour = windowFrom(dictionary(properties.value("FiveHour")));
    l.week = windowFrom(dictionary(properties.value("Week")));
    const QVariantMap b = dictionary(properties.value("Budget"));
    if (auto w = windowFrom(b)) {
        Limits::Budget budget;
        budget.w = *w;
        budget.used = number(b, "used").value_or(0);
        budget.limit = number(b, "limit").value_or(0);
        budget.period = text(b, "period").value_or("");
        budget.length = number(b, "length");
        // The unit keeps the Budget's default when it is absent or not a string.
        budget.unit = text(b, "unit").value_or(budget.unit);
        const QVariant own = plain(b.value("own"));
        // Only a real Boolean true makes own true; anything else means false.
        budget.own = own.userType() == QMetaType::Bool && own.toBool();
        l.budget = budget;
    }
    l.captured = timeFrom(properties, "Captured").value_or(limits::distantPast);
    // Limits stay absent unless at least one window or the budget could be read, so a captured
    // time alone never produces limits.
    if (l.fiveHour || l.week || l.budget) s.limits = l;
    return s;
}

}  // namespace brimwell::service::UsageProperties

using brimwell::service::UsageProperties::PeriodTotals;

// The field order here and in operator>> must match the (xxxxxxd) signature that snapshot checks.
QDBusArgument& operator<<(QDBusArgument& out, const PeriodTotals& p) {
    out.beginStructure();
    out << p.input << p.output << p.cacheWrite << p.cacheRead << p.replies << p.total << p.costUSD;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, PeriodTotals& p) {
    in.beginStructure();
    in >> p.input >> p.output >> p.cacheWrite >> p.cacheRead >> p.replies >> p.total >> p.costUSD;
    in.endStructure();
    return in;
}
