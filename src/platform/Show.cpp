/*
 * Reads an on/off switch from the settings, taking absence, non-Boolean values and numbers other
 * than 0 or 1 as on.
 */
#include "platform/Show.h"

namespace brimwell::platform::Show {

bool on(const Defaults& defaults, std::string_view key) {
    auto value = defaults.object(key);
    if (!value) return true;
    if (value->is_boolean()) return value->get<bool>();
    if (value->is_number()) {
        double number = value->get<double>();
        if (number == 0) return false;
        if (number == 1) return true;
    }
    return true;
}

}  // namespace brimwell::platform::Show
