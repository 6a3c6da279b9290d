#include "platform/Setting.h"

#include "platform/Paths.h"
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

std::optional<std::filesystem::path> claudeDir(const Defaults& defaults) {
    return Paths::claudeDirFrom(text(defaults, SettingsKeys::claudeDir));
}

Subscription followClaudeDir(Defaults& defaults) {
    auto follow = [&defaults] { Paths::chooseClaudeDir(claudeDir(defaults)); };
    follow();
    return defaults.observe(follow);
}

}  // namespace brimwell::platform::Setting
