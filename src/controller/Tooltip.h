#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "limits/Limits.h"
#include "limits/Pace.h"
#include "platform/Locale.h"
#include "platform/Translate.h"

// The words the tray item carries besides its picture.
namespace brimwell::controller::Tooltip {

// The program's name, in every language.
inline constexpr std::string_view decorative = "Brimwell";
// The hints, in English; shown translated.
inline constexpr const char* notInstalled =
    platform::translatable("Brimwell: click to set up plan usage");
inline constexpr const char* waiting =
    platform::translatable("Brimwell: waiting for Claude Code to report your plan usage");
inline constexpr const char* reportsNothing = platform::translatable(
    "Brimwell: Claude Code hasn't reported plan limits or a budget \u2014 send a message in "
    "Claude Code, or set your own limit in Settings");

// "5 hours: 43%, resets in 1h 15m", or "Week: not reported yet" without a value; with a pace,
// "…, on pace for 87%". `title` is already in the user's language; the line begins with it.
std::string line(std::string_view title, std::optional<double> value,
                 const std::optional<limits::Limits::Window>& window, double now,
                 const platform::Locale& locale, const std::optional<limits::Pace>& pace = {});

// "Today's budget: 12% ($1.50 of $12), resets in 3h 0m"; `percent` is the budget's used share.
std::string budget(const limits::Limits::Budget& budget, std::optional<double> percent, double now,
                   const platform::Locale& locale, const std::optional<limits::Pace>& pace = {});

}  // namespace brimwell::controller::Tooltip
