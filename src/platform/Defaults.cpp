#include "platform/Defaults.h"

#include <sys/inotify.h>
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

Defaults::~Defaults() {
    events_.reset();
    if (inotify_ >= 0) ::close(inotify_);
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
    change(key, std::move(value));
}

void Defaults::remove(std::string_view key) {
    change(key, std::nullopt);
}

void Defaults::change(std::string_view key, std::optional<nlohmann::json> value) {
    if (value)
        values_[std::string(key)] = *value;
    else
        values_.erase(std::string(key));
    unsaved_.insert_or_assign(std::string(key), std::move(value));
    save();
    observers_.notify();
}

Subscription Defaults::observe(std::function<void()> changed) {
    return observers_.add(std::move(changed));
}

void Defaults::watch(MainLoop& loop) {
    loop_ = &loop;
    inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify_ >= 0) events_ = loop.whenReadable(inotify_, [this] { readEvents(); });
    keepWatching();
}

void Defaults::keepWatching() {
    if ((inotify_ >= 0 && arm()) || watchTimer_) return;
    watchTimer_ = loop_->repeat(1.0, 0.5, [this] {
        if (inotify_ >= 0) arm();
        reloadIfChanged();
    });
}

bool Defaults::arm() {
    // The file itself, wherever a link leads: written in place, its permissions changed, and,
    // when a link leads elsewhere, replaced there.
    const int file = ::inotify_add_watch(
        inotify_, file_.c_str(), IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF);
    if (fileWatch_ >= 0 && fileWatch_ != file) ::inotify_rm_watch(inotify_, fileWatch_);
    fileWatch_ = file;
    // Its folder, for the file made, replaced, removed; while the folder is missing, the nearest
    // folder above, for the folders on the way to appear.
    const std::filesystem::path folder = file_.parent_path();
    int watch = -1;
    for (std::filesystem::path dir = folder;; dir = dir.parent_path()) {
        const uint32_t mask = dir == folder ? IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO |
                                                  IN_MOVED_FROM | IN_DELETE | IN_ATTRIB
                                            : IN_CREATE | IN_MOVED_TO;
        watch = ::inotify_add_watch(inotify_, dir.c_str(),
                                    mask | IN_ONLYDIR | IN_DELETE_SELF | IN_MOVE_SELF);
        folderThere_ = dir == folder;
        if (watch >= 0 || (errno != ENOENT && errno != ENOTDIR) || dir == dir.parent_path()) break;
    }
    if (folderWatch_ >= 0 && folderWatch_ != watch) ::inotify_rm_watch(inotify_, folderWatch_);
    folderWatch_ = watch;
    return watch >= 0;
}

void Defaults::readEvents() {
    alignas(inotify_event) char buffer[4096];
    bool relevant = false;
    for (;;) {
        const ssize_t got = ::read(inotify_, buffer, sizeof buffer);
        if (got <= 0) break;  // all read
        for (const char* at = buffer; at < buffer + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            at += sizeof(inotify_event) + event->len;
            // In the folder only the file's name counts, not the temporary files of writes.
            if (event->wd == folderWatch_ && folderThere_ && event->len != 0 &&
                file_.filename() != event->name)
                continue;
            relevant = true;
        }
    }
    if (!relevant) return;
    keepWatching();  // the name may lead to another file now, or the folder have come or gone
    reloadIfChanged();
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
    nlohmann::json read = nlohmann::json::object();
    if (stamp_.error == 0) {
        std::string bytes;
        try {
            bytes = AtomicFile::readOrThrow(file_, mostBytes);
        } catch (const AtomicFile::TooLarge&) {
            malformed_ = true;  // not read: no settings file of ours is that large
        } catch (const AtomicFile::Error& error) {
            readProblem_ = error.reason();
        }
        if (!malformed_ && !readProblem_) {
            auto parsed = JsonDepth::deeperThan(bytes)  // no settings file of ours nests like that
                              ? nlohmann::json()
                              : nlohmann::json::parse(bytes, nullptr, /*allow_exceptions=*/false);
            malformed_ = !parsed.is_object();
            if (!malformed_) read = std::move(parsed);
        }
    } else if (stamp_.error != ENOENT && stamp_.error != ENOTDIR) {
        readProblem_ = std::strerror(stamp_.error);
    }
    // A file that is there but cannot be read leaves the settings in memory as they are.
    if (readProblem_) return;
    values_ = std::move(read);
    for (const auto& [key, value] : unsaved_) {
        if (value)
            values_[key] = *value;
        else
            values_.erase(key);
    }
}

void Defaults::save() {
    // What another process wrote since the file was last read or written stays: the file is
    // read again, with the keys changed here on top.
    if (stamp() != stamp_) load();
    if (readProblem_) {
        // Never write over settings that could not be read. The changes live in memory until
        // the file can be read again, and then what it holds wins.
        unsaved_.clear();
        return;
    }
    saveProblem_ = trySave();
    if (!saveProblem_) unsaved_.clear();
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
