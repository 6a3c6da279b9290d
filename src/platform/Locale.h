#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brimwell::platform {

// The user's locale and time zone, and the texts formatted in them. The locale comes from
// LC_ALL, LC_TIME or LANG, the zone from TZ or /etc/localtime; tests name both explicitly.
// Times are seconds since 1970-01-01 00:00 UTC.
class Locale {
public:
    // `id` is a POSIX or ICU locale name ("de_DE.UTF-8", "en_US"); `zone` an IANA zone name.
    Locale(std::string_view id, std::string_view zone);
    static Locale current();

    const std::string& id() const { return id_; }
    const std::string& zone() const { return zone_; }

    // `date` relative to `now` with named forms and wide units: "5 minutes ago", "yesterday".
    std::string relative(double date, double now) const;
    // Abbreviated weekday, hour and minute: "Tue 3:05 PM" (en_US), "Di., 15:05" (de_DE).
    // Empty when the date is beyond what the calendar can represent.
    std::string weekdayHourMinute(double date) const;
    // The same with the date: "Thu, Jun 6, 8:00 AM" (en_US), "Do., 6. Juni, 14:00" (de_DE).
    std::string weekdayDateHourMinute(double date) const;
    // Money with a currency code: no fraction digits for a whole amount, else exactly two.
    // A code the locale data does not accept is written after the number ("5.50 XX1").
    std::string currency(double amount, std::string_view code) const;
    // A whole number with the locale's grouping: "1,234,567".
    std::string wholeNumber(int64_t value) const;
    // A number as the locale writes decimals: "1,234.5" (en_US), "1.234,5" (de_DE).
    std::string decimal(double value) const;
    // Reads a number written the way `decimal` writes it (grouping optional); nothing when the
    // text holds anything else or no finite number.
    std::optional<double> parseDecimal(std::string_view text) const;
    // The short time of day: "3:05 PM".
    std::string shortTime(double date) const;
    // The date with an abbreviated month: "Mar 3, 2026" (en_US), "3 Mar 2026" (en_GB).
    std::string mediumDate(double date) const;
    // The narrow symbol of the weekday `date` falls on: "T".
    std::string narrowWeekday(double date) const;

private:
    std::string id_;
    std::string zone_;
};

}  // namespace brimwell::platform
