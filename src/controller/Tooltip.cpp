#include "controller/Tooltip.h"

namespace brimwell::controller::Tooltip {
namespace {

using platform::fill;
using platform::translate;

// The reset and the pace after a line's head: ", resets in 1h 15m, on pace for 87%".
std::string tail(const limits::Limits::Window* window, double now, const platform::Locale& locale,
                 const std::optional<limits::Pace>& pace) {
    std::string text;
    if (window) {
        if (std::string reset = window->resetText(now, locale); !reset.empty())
            text += translate(", ") + reset;
    }
    if (pace) text += translate(", ") + pace->text(now, locale);
    return text;
}

}  // namespace

std::string line(std::string_view title, std::optional<double> value,
                 const std::optional<limits::Limits::Window>& window, double now,
                 const platform::Locale& locale, const std::optional<limits::Pace>& pace) {
    // TRANSLATORS: %s is a limit's name, "5 hours" or "Week"; keep it first.
    if (!value) return fill(translate("%s: not reported yet"), {title});
    // TRANSLATORS: a limit's name and the share of it used, "5 hours: 43%"; keep the name first.
    return fill(translate("%s: %s"), {title, limits::percentText(*value)}) +
           tail(window ? &*window : nullptr, now, locale, pace);
}

std::string budget(const limits::Limits::Budget& budget, std::optional<double> percent, double now,
                   const platform::Locale& locale, const std::optional<limits::Pace>& pace) {
    const std::string share = limits::percentText(percent.value_or(0));
    // A budget counted in percent has no amounts; it gets no empty brackets either.
    const std::string amounts = budget.amounts(locale);
    const std::string head =
        amounts.empty() ? fill(translate("%s: %s"), {budget.title(), share})
                        // TRANSLATORS: a budget's name, the share of it used and the amounts,
                        // "Today's budget: 12% ($1.50 of $12)"; keep the name first.
                        : fill(translate("%s: %s (%s)"), {budget.title(), share, amounts});
    return head + tail(&budget.w, now, locale, pace);
}

}  // namespace brimwell::controller::Tooltip
