#pragma once

#include <cstdint>
#include <string>

namespace brimwell::platform {

// A token count in little room: 999, 46K, 12.3M, 2.3B. Decimal point ".", no grouping, whatever
// the locale. The unit is chosen on the exact count, so 999,999 shows "1000K".
std::string compact(int64_t n);

}  // namespace brimwell::platform
