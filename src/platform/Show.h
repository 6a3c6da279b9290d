#pragma once

#include <string_view>

#include "platform/Defaults.h"

// On/off switches whose absence means "on". Every reader of such a switch goes through here so
// that a missing key, or one holding something that is not a Boolean, means the same everywhere.
namespace brimwell::platform::Show {

// The stored Boolean (a stored number 0 or 1 counts as one); true when nothing is stored or the
// stored value is not a Boolean.
bool on(const Defaults& defaults, std::string_view key);

}  // namespace brimwell::platform::Show
