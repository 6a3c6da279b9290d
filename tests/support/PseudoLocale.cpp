/*
 * Enters the pseudo-language from a folder fixed at build time, and pulls the untranslated words
 * out of text that mixes marked and plain parts.
 */
#include "support/PseudoLocale.h"

#include <vector>

namespace brimwell::test {

PseudoLocale::PseudoLocale() : InLanguage("xx", BRIMWELL_PSEUDO_LOCALE_DIR) {
}

std::string unmarked(std::string_view text) {
    constexpr std::string_view open = "⟦", close = "⟧";
    std::string outside;
    std::vector<size_t> opened;  // where `outside` stood at each open mark
    for (size_t at = 0; at < text.size();) {
        // Each open mark records where the plain text stood, and its close cuts back to that
        // point, so nested marks drop whole: "Hi ⟦x⟦y⟧⟧ there" leaves "Hi  there". A close with no
        // open is kept as text.
        if (text.substr(at).starts_with(open)) {
            opened.push_back(outside.size());
            at += open.size();
        } else if (text.substr(at).starts_with(close) && !opened.empty()) {
            outside.resize(opened.back());
            opened.pop_back();
            at += close.size();
        } else {
            outside += text[at++];
        }
    }
    std::string words, word;
    auto end = [&] {
        if (word.size() >= 2) words += (words.empty() ? "" : " ") + word;
        word.clear();
    };
    // Only ASCII letters build words, so each byte of a multibyte character ends one.
    for (char c : outside) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            word += c;
        else
            end();
    }
    end();
    return words;
}

}  // namespace brimwell::test
