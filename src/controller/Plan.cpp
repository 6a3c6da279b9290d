/*
 * Reads the limits at one moment into dial values: a budget reported alone fills the first dial,
 * otherwise the 5-hour and week windows fill the first and second.
 */
#include "controller/Plan.h"

namespace brimwell::controller {

Plan Plan::at(const std::optional<limits::Limits>& limits, double now) {
    Plan plan;
    plan.limits = limits;
    if (limits && limits->budgetOnly()) plan.budget = limits->budget;
    if (plan.budget) {
        plan.a = plan.budget->w.current(now);
        // Without a known length the budget's elapsed share stays absent.
        if (plan.budget->length) plan.ea = plan.budget->w.elapsed(*plan.budget->length, now);
    } else if (limits) {
        if (const auto& w = limits->fiveHour) {
            plan.a = w->current(now);
            plan.ea = w->elapsed(limits::Limits::fiveHourLength, now);
        }
        if (const auto& w = limits->week) {
            plan.b = w->current(now);
            plan.eb = w->elapsed(limits::Limits::weekLength, now);
        }
    }
    return plan;
}

}  // namespace brimwell::controller
