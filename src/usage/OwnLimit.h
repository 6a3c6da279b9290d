#pragma once

#include <cstdint>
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

// A sum kept from one measurement to the next. A later measurement of the same period and unit,
// over a list that still holds the records summed in the same chunks, goes on from the last
// whole chunk already summed instead of from the start of the period. When the list changed
// before that point (a record joined there, or a reply's counts grew), or the period or unit
// changed, the sum starts afresh. Either way the result is the one a sum from the start gives.
struct Memo {
    double start = 0;  // the period's start
    bool tokens = false;
    size_t from = 0, upTo = 0;  // the records summed, by index
    RecList summed;             // the list as it was summed
    int64_t tokenSum = 0;
    double dollarSum = 0;
};

// Nothing when the own limit is off or its amount is not above 0. The period ("5h", "day",
// "week", "month"; anything else counts as "day") is taken in the calendar and time zone of
// `locale`. With a memo, the records already summed by the last measurement are not read again.
std::optional<limits::Limits> measure(const RecList& recs, const platform::Defaults& defaults,
                                      const platform::Locale& locale, double now,
                                      Memo* memo = nullptr);

// The four settings in one text ("true|10|tokens|day"): equal texts mean an equal own limit.
std::string signature(const platform::Defaults& defaults);

}  // namespace brimwell::usage::OwnLimit
