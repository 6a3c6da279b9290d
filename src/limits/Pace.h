#pragma once

#include <optional>
#include <string>

#include "limits/Limits.h"
#include "platform/Locale.h"

namespace brimwell::limits {

// Where a window is heading: the share it will have used at its reset if use goes on at the
// rate it has had since the window began.
struct Pace {
    double projected = 0;           // the share at the reset; 1 is the whole limit
    std::optional<double> limitAt;  // when the limit is reached at this pace; only from 1 up

    // The pace of `w`, a window of `length` seconds (nothing: a budget without a window length).
    // Nothing before a tenth of the window has run (too early to tell), without a reset time,
    // once the reset has passed, while nothing is used, and once the limit is reached already.
    static std::optional<Pace> of(const Limits::Window& w, std::optional<double> length,
                                  double now);

    // "on pace for 87%", or "at this pace, limit reached at 3:05 PM" (a time of another day
    // with its weekday: "… at Thu 9:00 AM", with a no-break space after the weekday).
    std::string text(double now, const platform::Locale& locale) const;

    bool operator==(const Pace&) const = default;
};

}  // namespace brimwell::limits
