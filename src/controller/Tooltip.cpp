#include "controller/Tooltip.h"

namespace brimwell::controller::Tooltip {

std::string line(std::string_view title, std::optional<double> value,
                 const std::optional<limits::Limits::Window>& window, double now,
                 const platform::Locale& locale, const std::optional<limits::Pace>& pace) {
    std::string text(title);
    if (!value) return text + ": not reported yet";
    text += ": " + limits::percentText(*value);
    if (window) {
        if (std::string reset = window->resetText(now, locale); !reset.empty())
            text += ", " + reset;
    }
    if (pace) text += ", " + pace->text(now, locale);
    return text;
}

std::string budget(const limits::Limits::Budget& budget, std::optional<double> percent, double now,
                   const platform::Locale& locale, const std::optional<limits::Pace>& pace) {
    std::string text = budget.title() + ": " + limits::percentText(percent.value_or(0));
    // A budget counted in percent has no amounts; it gets no empty brackets either.
    if (std::string amounts = budget.amounts(locale); !amounts.empty())
        text += " (" + amounts + ")";
    if (std::string reset = budget.w.resetText(now, locale); !reset.empty()) text += ", " + reset;
    if (pace) text += ", " + pace->text(now, locale);
    return text;
}

}  // namespace brimwell::controller::Tooltip
