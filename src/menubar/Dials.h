#pragma once

#include <optional>
#include <vector>

#include "drawing/Color.h"
#include "drawing/DialStrip.h"
#include "menubar/Plan.h"
#include "menubar/Settings.h"

namespace brimwell::menubar {

// The dials the strip shows, left to right, with what each is drawn with.
struct Dials {
    std::vector<drawing::DialPair> pairs;
    std::vector<bool> blanks;
    std::vector<std::optional<drawing::Color>> tints;

    // In the mode "claude" the plan's shares (one dial for a budget reported alone); in the
    // decorative modes empty bottles with a wisp ("wisp") or the chosen fill, tinted with the
    // potion ("fill"), one per dial switched on.
    static Dials choose(const Settings& settings, const Plan& plan);

    // Which dials hold a value.
    std::vector<bool> present() const;
    // Whether any dial moves while the waves are animated: a wisp in an empty bottle, waves on
    // liquid above 0 % (below 100 % when the dial shows what is left).
    bool wave(bool reverse) const;
};

}  // namespace brimwell::menubar
