#pragma once

#include <string>
#include <vector>

#include "controller/Dials.h"
#include "controller/Plan.h"
#include "controller/Settings.h"
#include "drawing/Appearance.h"
#include "drawing/DialStrip.h"

namespace brimwell::controller {

// Everything a frame of the tray picture depends on besides the animation phase. Frames
// rendered for one key are kept and replayed; any change of a field starts the cache afresh.
struct FrameKey {
    double a = -2;   // first dial's share; -1 when not reported, -2 when that dial is not shown
    double b = -2;   // week dial's share, the same way
    double ea = -1;  // elapsed shares, -1 when unknown
    double eb = -1;
    bool reverse = false;
    drawing::Appearance appearance = drawing::Appearance::light;
    double scale = 2;
    std::string style;  // styleText: what else reaches the drawing

    bool operator==(const FrameKey&) const = default;

    // The key of the dials chosen for `plan` under `settings`, drawn on `appearance` at `scale`.
    static FrameKey make(const Settings& settings, const Plan& plan, const Dials& dials,
                         drawing::Appearance appearance, double scale);

    // Each pair's percent and elapsed share (-1 when absent) as "p/e", joined by ","; then "|",
    // one letter per blank flag ("b" blank, "s" solid); then "|" and the potion id in the mode
    // "fill".
    static std::string styleText(const std::vector<drawing::DialPair>& pairs,
                                 const std::vector<bool>& blanks, const Settings& settings);
};

}  // namespace brimwell::controller
