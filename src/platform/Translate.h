#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

// The user's language for the texts people read, through gettext's catalogue "brimwell". The
// English texts are the keys: without a catalogue for the language, or before setUp, every text
// stays English. The language follows LANGUAGE, LC_ALL, LC_MESSAGES and LANG as in other
// desktop programs; numbers keep the C locale (LC_NUMERIC is never set), so that JSON and the
// number parsers read the same everywhere. Machine-read output never goes through here.
namespace brimwell::platform::Translate {

// Takes the language from the environment and binds the catalogues beside the program: the
// build tree's "locale" folder next to it, else share/locale of the installation. Once, before
// any text is translated.
void setUp();
// The same with the catalogues in `folder` (<folder>/<language>/LC_MESSAGES/brimwell.mo).
void setUp(const std::filesystem::path& folder);

}  // namespace brimwell::platform::Translate

namespace brimwell::platform {

// `english` in the user's language.
const char* translate(const char* english);
// The form of `one` or `many` that the language uses for `n`.
const char* translatePlural(const char* one, const char* many, unsigned long n);
// Marks a text kept in a table for extraction; it is translated where it is shown.
constexpr const char* translatable(const char* english) {
    return english;
}

// `text` with its printf-style "%s" (or "%1$s", "%2$s" where a translation reorders them) each
// replaced by the next value (or the numbered one) and "%%" by "%"; anything else stays as it is.
std::string fill(std::string_view text, std::initializer_list<std::string_view> values);

}  // namespace brimwell::platform
