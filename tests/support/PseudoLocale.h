#pragma once

#include <string>
#include <string_view>

#include "support/InLanguage.h"

namespace brimwell::test {

// The pseudo-language "xx" for the life of the object: every text that goes through the
// catalogue comes wrapped in ⟦ ⟧, so a text shown without it stands out as plain English.
// English again afterwards.
class PseudoLocale : public InLanguage {
public:
    PseudoLocale();
};

// The words (two letters or more) of `text` outside every ⟦ ⟧, space-separated: what a person
// would read untranslated. Marks nest where a translated text is filled into another.
std::string unmarked(std::string_view text);

}  // namespace brimwell::test
