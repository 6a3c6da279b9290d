/*
 * Switches the process to another catalogue language and folder while a test runs, then restores
 * the English variables and the C locale.
 */
#include "support/InLanguage.h"

#include <clocale>
#include <cstdlib>

#include "platform/Translate.h"

namespace brimwell::test {

InLanguage::InLanguage(const char* language, const char* folder, const char* locale) {
    setenv("LANGUAGE", language, 1);
    setenv("LC_MESSAGES", "C.UTF-8", 1);
    setenv("LANG", locale, 1);
    platform::Translate::setUp(folder);
}

InLanguage::~InLanguage() {
    unsetenv("LANGUAGE");
    unsetenv("LC_MESSAGES");
    setenv("LANG", "en_US.UTF-8", 1);  // as TempHome leaves it for every test
    // Resets the message and character-type categories of the C library's locale, so the next test
    // starts in C.
    std::setlocale(LC_MESSAGES, "C");
    std::setlocale(LC_CTYPE, "C");
}

}  // namespace brimwell::test
