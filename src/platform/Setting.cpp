#include "platform/Setting.h"

#include "platform/SettingsKeys.h"

namespace brimwell::platform::Setting {

std::string text(const Defaults& defaults, std::string_view key) {
    if (auto stored = defaults.text(key)) return *stored;
    return std::string(SettingsKeys::textDefault(key));
}

double number(const Defaults& defaults, std::string_view key) {
    if (auto stored = defaults.object(key); stored && stored->is_number())
        return stored->get<double>();
    return SettingsKeys::numberDefault(key);
}

}  // namespace brimwell::platform::Setting
