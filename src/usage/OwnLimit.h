#pragma once

#include <optional>
#include <string>

#include "limits/Limits.h"
#include "platform/Defaults.h"
#include "platform/Locale.h"
#include "usage/RecList.h"

// The user's own limit (settings "own.on", "own.amount", "own.unit", "own.period"): the logged
// usage of the current period measured against an amount of tokens or estimated dollars, given
// as a budget so that it is shown like one Claude Code reports.
namespace brimwell::usage::OwnLimit {

// Nothing when the own limit is off or its amount is not above 0. The period ("5h", "day",
// "week", "month"; anything else counts as "day") is taken in the calendar and time zone of
// `locale`.
std::optional<limits::Limits> measure(const RecList& recs, const platform::Defaults& defaults,
                                      const platform::Locale& locale, double now);

// The four settings in one text ("true|10|tokens|day"): equal texts mean an equal own limit.
std::string signature(const platform::Defaults& defaults);

}  // namespace brimwell::usage::OwnLimit
