#include "platform/Defaults.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/AtomicFile.h"
#include "platform/JsonDepth.h"
#include "platform/Shortest.h"

namespace brimwell::platform {

namespace {

// The traditional Boolean reading of a text: blanks, then an optional sign, then zeros are
// skipped; Y, y, T, t or a digit 1-9 means true, anything else false.
bool textIsTrue(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    while (i < text.size() && text[i] == '0') ++i;
    if (i == text.size()) return false;
    char c = text[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

}  // namespace

Defaults::Defaults(std::filesystem::path file) : file_(std::move(file)) {
    load();
}

std::optional<nlohmann::json> Defaults::object(std::string_view key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return *it;
}

bool Defaults::boolean(std::string_view key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return false;
    if (it->is_boolean()) return it->get<bool>();
    if (it->is_number()) return it->get<double>() != 0;
    if (it->is_string()) return textIsTrue(it->get_ref<const std::string&>());
    return false;
}

double Defaults::number(std::string_view key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return 0;
    if (it->is_number()) return it->get<double>();
    if (it->is_boolean()) return it->get<bool>() ? 1 : 0;
    if (it->is_string()) {
        const std::string& text = it->get_ref<const std::string&>();
        double value = std::strtod(text.c_str(), nullptr);
        return std::isfinite(value) ? value : 0;
    }
    return 0;
}

std::optional<std::string> Defaults::text(std::string_view key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number_integer()) return it->dump();
    if (it->is_number_float()) return shortest(it->get<double>());
    if (it->is_boolean()) return it->get<bool>() ? "1" : "0";
    return std::nullopt;
}

void Defaults::set(std::string_view key, nlohmann::json value) {
    values_[std::string(key)] = std::move(value);
    save();
    observers_.notify();
}

void Defaults::remove(std::string_view key) {
    values_.erase(std::string(key));
    save();
    observers_.notify();
}

Subscription Defaults::observe(std::function<void()> changed) {
    return observers_.add(std::move(changed));
}

void Defaults::watch(MainLoop& loop) {
    watchTimer_ = loop.repeat(1.0, 0.5, [this] { reloadIfChanged(); });
}

bool Defaults::reloadIfChanged() {
    if (stamp() == stamp_) return false;
    const nlohmann::json before = values_;
    const auto problemBefore = readProblem_;
    load();
    if (values_ == before && readProblem_ == problemBefore) return false;
    observers_.notify();
    return true;
}

Defaults::Stamp Defaults::stamp() const {
    struct stat st {};
    if (::stat(file_.c_str(), &st) != 0) return {errno};
    return {0, static_cast<long long>(st.st_ino), static_cast<long long>(st.st_size),
            st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec,
            st.st_ctim.tv_sec * 1'000'000'000LL + st.st_ctim.tv_nsec};
}

void Defaults::load() {
    stamp_ = stamp();
    malformed_ = false;
    readProblem_.reset();
    if (stamp_.error == ENOENT || stamp_.error == ENOTDIR) {
        values_ = nlohmann::json::object();
        return;
    }
    // A file that is there but cannot be read leaves the settings in memory as they are.
    if (stamp_.error != 0) {
        readProblem_ = std::strerror(stamp_.error);
        return;
    }
    std::string bytes;
    try {
        bytes = AtomicFile::readOrThrow(file_);
    } catch (const AtomicFile::Error& error) {
        readProblem_ = error.reason();
        return;
    }
    values_ = nlohmann::json::object();
    if (JsonDepth::deeperThan(bytes)) {
        malformed_ = true;  // no settings file of ours nests like that
        return;
    }
    auto parsed = nlohmann::json::parse(bytes, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_object()) {
        values_ = std::move(parsed);
    } else {
        malformed_ = true;
    }
}

void Defaults::save() {
    if (readProblem_) return;  // never write over settings that could not be read
    saveProblem_ = trySave();
    stamp_ = stamp();
}

std::optional<std::string> Defaults::trySave() {
    std::error_code ec;
    std::filesystem::create_directories(file_.parent_path(), ec);
    if (ec) return ec.message();
    struct stat st {};
    if (::stat(file_.c_str(), &st) == 0) {
        // A file the user made read-only is left alone, even where the process could replace
        // it anyway (as root, or through the folder's write permission).
        if (::access(file_.c_str(), W_OK) != 0 || (st.st_mode & 0222) == 0)
            return "the file is read-only";
        if (malformed_) {
            // Keep the unreadable file for the user to inspect instead of writing over it.
            auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
            auto aside = file_;
            aside += ".malformed-" + std::to_string(seconds);
            std::filesystem::rename(file_, aside, ec);
            if (ec) return ec.message();
        }
    }
    malformed_ = false;
    try {
        std::string bytes =
            values_.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
        AtomicFile::write(file_, bytes);
    } catch (const AtomicFile::Error& error) {
        return error.reason();  // the settings stay in memory; the next write tries again
    }
    return std::nullopt;
}

}  // namespace brimwell::platform
