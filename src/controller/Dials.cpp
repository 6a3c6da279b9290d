/*
 * Chooses the dials from settings and plan: the plan's shares in the mode "claude", decorative
 * dials otherwise; present and wave read the chosen pairs.
 */
#include "controller/Dials.h"

#include "drawing/Colors.h"

namespace brimwell::controller {

Dials Dials::choose(const Settings& s, const Plan& plan) {
    Dials dials;
    if (s.mode == "claude") {
        if (plan.budget) {
            dials.pairs.push_back({plan.a, plan.ea});
            dials.names.push_back(plan.budget->title());
        } else {
            if (s.session) {
                dials.pairs.push_back({plan.a, plan.ea});
                dials.names.emplace_back(platform::translate(sessionName));
            }
            if (s.week) {
                dials.pairs.push_back({plan.b, plan.eb});
                dials.names.emplace_back(platform::translate(weekName));
            }
        }
        // In "claude" a dial without a reported percent is drawn blank, and no dial is tinted.
        for (const auto& pair : dials.pairs) dials.blanks.push_back(!pair.percent);
        dials.tints.assign(dials.pairs.size(), std::nullopt);
        return dials;
    }
    const size_t n = (s.session ? 1 : 0) + (s.week ? 1 : 0);
    // The manual fill is clamped to 0...100; e.g. 130 becomes 100, and with reverse a fill of 30
    // is drawn as 70.
    const double fill = s.manualFill <= 0 ? 0 : (s.manualFill > 100 ? 100 : s.manualFill);
    std::optional<double> percent;
    // In "wisp" the percent stays absent, so every dial is empty.
    if (s.mode != "wisp") percent = s.reverse ? 100 - fill : fill;
    dials.pairs.assign(n, {percent, std::nullopt});
    dials.blanks.assign(n, false);
    std::optional<drawing::Color> tint;
    if (s.mode == "fill") tint = drawing::Colors::potionColor(s.potion);
    dials.tints.assign(n, tint);
    if (s.session) dials.names.emplace_back(platform::translate(sessionName));
    if (s.week) dials.names.emplace_back(platform::translate(weekName));
    return dials;
}

std::vector<bool> Dials::present() const {
    std::vector<bool> present;
    for (const auto& pair : pairs) present.push_back(pair.percent.has_value());
    return present;
}

bool Dials::wave(bool reverse) const {
    for (const auto& pair : pairs)
        if (!pair.percent || (reverse ? *pair.percent < 100 : *pair.percent > 0)) return true;
    return false;
}

}  // namespace brimwell::controller
