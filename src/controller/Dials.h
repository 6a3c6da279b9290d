#pragma once

#include <optional>
#include <string>
#include <vector>

#include "controller/Plan.h"
#include "controller/Settings.h"
#include "drawing/Color.h"
#include "drawing/DialStrip.h"
#include "platform/Translate.h"

namespace brimwell::controller {

// The dials the strip shows, left to right, with what each is drawn with.
struct Dials {
    // The windows' names, in English; shown translated.
    // TRANSLATORS: the 5-hour window's name on its dial and its line of the tooltip.
    static constexpr const char* sessionName = platform::translatable("5 hours");
    // TRANSLATORS: the weekly window's name on its dial and its line of the tooltip.
    static constexpr const char* weekName = platform::translatable("Week");

    std::vector<drawing::DialPair> pairs;
    std::vector<bool> blanks;
    std::vector<std::optional<drawing::Color>> tints;
    // What each dial stands for in the user's language: "5 hours", "Week", or the budget's
    // title; the same words begin the dial's line of the tooltip.
    std::vector<std::string> names;

    // In the mode "claude" the plan's shares (one dial for a budget reported alone); in the
    // decorative modes empty dials with a wisp ("wisp") or the chosen fill, tinted with the
    // potion ("fill"), one per dial switched on.
    static Dials choose(const Settings& settings, const Plan& plan);

    // Which dials hold a value.
    std::vector<bool> present() const;
    // Whether any dial moves while the waves are animated: a wisp in an empty dial, waves on
    // liquid above 0 % (below 100 % when the dial shows what is left).
    bool wave(bool reverse) const;
};

}  // namespace brimwell::controller
