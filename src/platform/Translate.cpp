/*
 * Binds gettext's catalogue domain to a locale folder found relative to the running executable,
 * looks texts up in that domain, and puts string values into printf-style placeholders. setUp has
 * to run before translate or translatePlural return anything but the English key; fill needs no
 * setup and works on any text.
 */
#include "platform/Translate.h"

#include <libintl.h>

#include <charconv>
#include <clocale>
#include <vector>

namespace brimwell::platform {
namespace {

constexpr const char* kDomain = "brimwell";

}  // namespace

void Translate::setUp(const std::filesystem::path& folder) {
    // The messages' language, and the character set that other libraries' messages (the C
    // library's error texts) are converted to; never LC_NUMERIC.
    std::setlocale(LC_MESSAGES, "");
    std::setlocale(LC_CTYPE, "");
    bindtextdomain(kDomain, folder.c_str());
    bind_textdomain_codeset(kDomain, "UTF-8");
}

void Translate::setUp() {
    namespace fs = std::filesystem;
    std::error_code ec;
    // If the link cannot be read, read_symlink gives an empty path, and both folders are then
    // taken relative to the working directory.
    const fs::path program = fs::read_symlink("/proc/self/exe", ec).parent_path();
    const fs::path beside = program / "locale";
    if (fs::is_directory(beside, ec))
        setUp(beside);
    else
        setUp((program / BRIMWELL_LOCALE_FROM_PROGRAM).lexically_normal());
}

const char* translate(const char* english) {
    return dgettext(kDomain, english);
}

const char* translatePlural(const char* one, const char* many, unsigned long n) {
    return dngettext(kDomain, one, many, n);
}

std::string fill(std::string_view text, std::initializer_list<std::string_view> values) {
    const std::vector<std::string_view> given(values);
    std::string out;
    size_t next = 0;
    for (size_t at = 0; at < text.size(); ++at) {
        // A lone trailing '%' is copied as it is.
        if (text[at] != '%' || at + 1 == text.size()) {
            out += text[at];
            continue;
        }
        if (text[at + 1] == '%') {
            out += '%';
            ++at;
            continue;
        }
        size_t end = at + 1;
        size_t index = next;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        // Example: in "%2$s" the digits stop at '$', so the second value is used and the
        // sequential counter next does not move.
        const bool numbered = end > at + 1 && end < text.size() && text[end] == '$';
        if (numbered) {
            size_t number = 0;
            std::from_chars(text.data() + at + 1, text.data() + end, number);
            index = number - 1;  // "%0$s" wraps to a value that is never given
            ++end;
        } else {
            end = at + 1;
        }
        // A placeholder not followed by 's', or one past the given values, keeps its '%', and the
        // characters after it are copied as plain text on later turns.
        if (end < text.size() && text[end] == 's' && index < given.size()) {
            out += given[index];
            if (!numbered) ++next;
            at = end;
        } else {
            out += '%';
        }
    }
    return out;
}

}  // namespace brimwell::platform
