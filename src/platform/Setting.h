#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Defaults.h"
#include "platform/Subscription.h"

// Readers of the settings whose fallback is the key's default in the settings table, so that an
// absent key, or one holding a value of another kind, means the same to every reader.
namespace brimwell::platform::Setting {

// The stored Boolean (a stored number 0 or 1 counts as one), else the key's default.
bool flag(const Defaults& defaults, std::string_view key);
// The stored text (a stored number as text), else the key's default.
std::string text(const Defaults& defaults, std::string_view key);
// The stored number, else the key's default.
double number(const Defaults& defaults, std::string_view key);

// The folder "claude.dir" names; nothing when it names none (absent, empty, relative).
std::optional<std::filesystem::path> claudeDir(const Defaults& defaults);
// Chooses the folder "claude.dir" names as Claude Code's folder (Paths), now and after every
// change of the settings while the subscription is kept. Subscribe before anything else that
// observes `defaults`, so that they already find the new folder when they hear of a change.
Subscription followClaudeDir(Defaults& defaults);

}  // namespace brimwell::platform::Setting
