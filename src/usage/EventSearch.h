#pragma once

#include <vector>

namespace brimwell::usage {

// The byte search under the log reading. It looks at every byte read, so it is one pass that
// stops at "events": a newline, or the start of the usage tag. It tests many positions at a
// time for a newline, or for the tag's first, fifth and last bytes, and compares the whole tag
// only there; the processor's widest vector instructions are chosen at run time.
class EventSearch {
public:
    using Function = const char* (*)(const char* p, const char* end);

    // The first newline or usage tag in [p, end), or nullptr.
    static const char* next(const char* p, const char* end);

    // Every implementation this processor can run, the portable one first and the fastest last.
    static std::vector<Function> all();
};

}  // namespace brimwell::usage
