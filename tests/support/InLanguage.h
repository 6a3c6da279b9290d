#pragma once

namespace brimwell::test {

// The catalogues' texts in `language`, read from `folder` (<folder>/<language>/LC_MESSAGES),
// with dates and numbers in `locale`, while the object lives; English again afterwards. The
// messages' locale is C.UTF-8 (in C gettext ignores LANGUAGE), so that tests need no generated
// locales.
class InLanguage {
public:
    InLanguage(const char* language, const char* folder, const char* locale = "en_US.UTF-8");
    ~InLanguage();
    InLanguage(const InLanguage&) = delete;
    InLanguage& operator=(const InLanguage&) = delete;
};

}  // namespace brimwell::test
