/*
 * Reads typed settings from Defaults and falls back to the per-key defaults in SettingsKeys when a
 * value is absent or of another kind. followClaudeDir keeps the folder chosen in Paths in step
 * with the Claude folder setting.
 */
#include "platform/Setting.h"

#include "platform/Paths.h"
#include "platform/SettingsKeys.h"

namespace brimwell::platform::Setting {

bool flag(const Defaults& defaults, std::string_view key) {
    if (auto stored = defaults.object(key)) {
        if (stored->is_boolean()) return stored->get<bool>();
        if (stored->is_number()) {
            const double number = stored->get<double>();
            // Other numbers, such as 0.5 or 2, fall through to the default.
            if (number == 0 || number == 1) return number == 1;
        }
    }
    return SettingsKeys::switchDefault(key);
}

std::string text(const Defaults& defaults, std::string_view key) {
    if (auto stored = defaults.text(key)) return *stored;
    return std::string(SettingsKeys::textDefault(key));
}

double number(const Defaults& defaults, std::string_view key) {
    if (auto stored = defaults.object(key); stored && stored->is_number())
        return stored->get<double>();
    return SettingsKeys::numberDefault(key);
}

std::optional<std::filesystem::path> claudeDir(const Defaults& defaults) {
    return Paths::claudeDirFrom(text(defaults, SettingsKeys::claudeDir));
}

Subscription followClaudeDir(Defaults& defaults) {
    // Captures `defaults` by reference, so it must outlive the returned subscription.
    auto follow = [&defaults] { Paths::chooseClaudeDir(claudeDir(defaults)); };
    // Called once at once, so the choice is already in place before the first change arrives.
    follow();
    return defaults.observe(follow);
}

}  // namespace brimwell::platform::Setting
