#include "limits/Pace.h"

#include "platform/Calendar.h"
#include "platform/Translate.h"

namespace brimwell::limits {

std::optional<Pace> Pace::of(const Limits::Window& w, std::optional<double> length, double now) {
    if (!w.resets || !length || !(*length > 0)) return std::nullopt;
    const double start = *w.resets - *length;
    const double run = now - start;  // the seconds of the window that have run
    // "Not below" also turns away a share that is not a number.
    if (!(run * 10 >= *length && run < *length) || !(w.percent > 0 && w.percent < 100))
        return std::nullopt;
    Pace pace{w.percent * *length / (100 * run), std::nullopt};
    if (pace.projected >= 1) pace.limitAt = start + run * 100 / w.percent;
    return pace;
}

std::string Pace::text(double now, const platform::Locale& locale) const {
    // TRANSLATORS: the share projected at the reset, "on pace for 60%".
    if (!limitAt)
        return platform::fill(platform::translate("on pace for %s"),
                              {percentText(projected * 100)});
    const platform::Calendar calendar(locale);
    const bool today = calendar.startOfDay(*limitAt) == calendar.startOfDay(now);
    // A weekday alone is clear only within the coming week: a monthly budget says which one.
    std::string time = today                        ? locale.shortTime(*limitAt)
                       : *limitAt - now > 6 * 86400 ? locale.weekdayDateHourMinute(*limitAt)
                                                    : locale.weekdayHourMinute(*limitAt);
    // No-break spaces keep the weekday, date and time on one line where the text wraps.
    for (size_t at = time.find(' '); at != std::string::npos; at = time.find(' ', at))
        time.replace(at, 1, "\u00a0");
    // TRANSLATORS: %s is a time, with the weekday when it is not today and the date as well
    // when it is more than six days away.
    return platform::fill(platform::translate("at this pace, limit reached at %s"), {time});
}

}  // namespace brimwell::limits
