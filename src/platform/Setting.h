#pragma once

#include <string>
#include <string_view>

#include "platform/Defaults.h"

// Readers of the settings whose fallback is the key's default in the settings table, so that an
// absent key, or one holding a value of another kind, means the same to every reader.
namespace brimwell::platform::Setting {

// The stored text (a stored number as text), else the key's default.
std::string text(const Defaults& defaults, std::string_view key);
// The stored number, else the key's default.
double number(const Defaults& defaults, std::string_view key);

}  // namespace brimwell::platform::Setting
