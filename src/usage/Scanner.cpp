#include "usage/Scanner.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

namespace brimwell::usage {
namespace {

bool isLogName(std::string_view name) {
    constexpr std::string_view ext = ".jsonl";
    return name.size() > ext.size() && name.ends_with(ext);
}

// Every item under `path` (the path itself excluded) whose name has the extension "jsonl", in
// directory order, each item before the contents of a folder it names. Symbolic links are
// listed but never entered, so a link loop cannot trap the walk; a folder that cannot be opened
// is skipped.
template <class Found>
void walk(std::string& path, Found&& found) {
    DIR* dir = opendir(path.c_str());
    if (!dir) return;
    const int fd = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        unsigned char type = entry->d_type;
        struct stat st;
        if (type == DT_UNKNOWN && fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
            type = static_cast<unsigned char>(IFTODT(st.st_mode));
        const size_t keep = path.size();
        path += '/';
        path += name;
        if (isLogName(name)) {
            // Only a regular file (also behind a link) has bytes to read; anything else counts
            // as empty, so a pipe or device is never opened.
            const bool regular = fstatat(fd, entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
            found(path, regular ? static_cast<uint64_t>(st.st_size) : 0);
        }
        if (type == DT_DIR) walk(path, found);
        path.resize(keep);
    }
    closedir(dir);
}

}  // namespace

Scanner::Scanner(std::vector<std::filesystem::path> roots) : roots_(std::move(roots)) {
}

Scanner::~Scanner() = default;

void Scanner::list(std::vector<File>& files) const {
    for (const auto& root : roots_) {
        std::string path = root.string();
        walk(path, [&](const std::string& item, uint64_t size) { files.push_back({item, size}); });
    }
}

Scanner::Outcome Scanner::scan() {
    std::vector<File> files;
    list(files);
    // The files with bytes past their stored offset, each to be read from there (or from its
    // start again when it shrank below it).
    std::vector<CandidateReader::Source> sources;
    std::vector<uint64_t*> stored;
    uint64_t bytes = 0;
    for (File& file : files) {
        uint64_t& offset = offsets_.try_emplace(file.path, 0).first->second;
        const uint64_t start = file.size < offset ? 0 : offset;
        if (start >= file.size) continue;
        bytes += file.size - start;
        sources.push_back({std::move(file.path), start});
        stored.push_back(&offset);  // stays valid: map elements never move
    }
    // Reading on a thread of its own pays once there is more than one read to overlap;
    // for the few new lines of an ordinary scan, starting the thread and waking each side would
    // cost more than it saves.
    if (!sources.empty()) read(std::move(sources), stored, bytes > blockBytes);

    const size_t added = fresh_.size();
    if (added != 0) {
        std::stable_sort(fresh_.begin(), fresh_.end(),
                         [](const Rec& a, const Rec& b) { return a.date < b.date; });
        all_.merge(fresh_);
    }
    // Between scans nothing is kept but what was counted.
    std::vector<Rec>().swap(fresh_);
    parser_.release();
    return {static_cast<int64_t>(files.size()), added};
}

void Scanner::read(std::vector<CandidateReader::Source> sources,
                   const std::vector<uint64_t*>& stored, bool background) {
    CandidateReader reader(std::move(sources), blockBytes, background);
    while (const CandidateReader::Batch* batch = reader.next()) {
        for (const auto& [source, end] : batch->ends) *stored[source] = end;
        for (std::string_view line : batch->lines) count(line);
    }
}

void Scanner::count(std::string_view line) {
    // Most reply lines repeat a reply already counted (one line per content block, and resumed
    // sessions copy earlier lines): a glance at the key spares them the full parse.
    if (parser_.key(line, key_) && key_ != "|" && seen_.contains(key_)) return;
    if (!parser_.parse(line, reply_)) return;
    // The key "|" (no message id, no request id) identifies nothing: such lines always count.
    if (!reply_.messageId.empty() || !reply_.requestId.empty()) {
        key_.assign(reply_.messageId);
        key_ += '|';
        key_ += reply_.requestId;
        if (!seen_.insert(key_)) return;
    }
    if (reply_.model != lastModel_.name()) lastModel_ = Model(reply_.model);
    fresh_.push_back(Rec{reply_.date, lastModel_, reply_.input, reply_.output, reply_.cacheWrite,
                         reply_.cacheRead});
}

}  // namespace brimwell::usage
