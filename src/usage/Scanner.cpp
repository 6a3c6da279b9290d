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

// Calls `folder` with `path` and every folder under it, and `found` with every regular file
// under them (also one reached through a link) whose name has the extension "jsonl", in directory
// order, each folder before its contents. Links to folders are never entered, so a link loop
// cannot trap the walk; a folder that cannot be opened is skipped, and anything but a regular
// file (a pipe, a device, a broken link) is never opened.
template <class Folder, class Found>
void walk(std::string& path, Folder&& folder, Found&& found) {
    DIR* dir = opendir(path.c_str());
    if (!dir) return;
    folder(path);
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
        if (isLogName(name) && fstatat(fd, entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode))
            found(path, st);
        if (type == DT_DIR) walk(path, folder, found);
        path.resize(keep);
    }
    closedir(dir);
}

bool sameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

Scanner::Scanner(std::vector<std::filesystem::path> roots) : roots_(std::move(roots)) {
}

Scanner::~Scanner() = default;

int64_t Scanner::list(std::vector<CandidateReader::Source>& sources, std::vector<uint64_t*>& stored,
                      uint64_t& bytes) {
    ++scans_;
    folders_.clear();
    int64_t found = 0;
    for (const auto& root : roots_) {
        std::string path = root.string();
        walk(
            path, [&](const std::string& folder) { folders_.push_back(folder); },
            [&](const std::string& item, const struct stat& st) {
                FileState& state = files_[FileId{st.st_dev, st.st_ino}];
                if (state.scan == scans_) return;  // another name of a file listed already
                state.scan = scans_;
                ++found;
                const auto size = static_cast<uint64_t>(st.st_size);
                if (size == state.size && sameTime(st.st_mtim, state.changed)) return;  // unchanged
                state.size = size;
                state.changed = st.st_mtim;
                const uint64_t start = size < state.offset ? 0 : state.offset;
                if (start >= size) return;
                bytes += size - start;
                sources.push_back({item, start});
                stored.push_back(&state.offset);  // stays valid: map elements never move
            });
    }
    // A file that is gone takes its state along, so that a new file that gets its number is
    // read from its start.
    std::erase_if(files_, [this](const auto& entry) { return entry.second.scan != scans_; });
    return found;
}

Scanner::Outcome Scanner::scan() {
    // The files that changed since the last scan, each to be read on from its stored offset (or
    // from its start again when it shrank below it).
    std::vector<CandidateReader::Source> sources;
    std::vector<uint64_t*> stored;
    uint64_t bytes = 0;
    Outcome outcome;
    outcome.fileCount = list(sources, stored, bytes);
    firstFresh_ = static_cast<uint32_t>(dates_.size());
    raised_ = 0;
    // Reading on a thread of its own pays once there is more than one read to overlap;
    // for the few new lines of an ordinary scan, starting the thread and waking each side would
    // cost more than it saves.
    if (!sources.empty()) read(std::move(sources), stored, bytes > blockBytes, outcome.bytesRead);

    outcome.added = fresh_.size();
    outcome.raised = raised_;
    if (!fresh_.empty()) {
        std::stable_sort(fresh_.begin(), fresh_.end(),
                         [](const Rec& a, const Rec& b) { return a.date < b.date; });
        rankSharedDates();
        all_.merge(fresh_);
    }
    // Between scans nothing is kept but what was counted.
    std::vector<Rec>().swap(fresh_);
    parser_.release();
    return outcome;
}

void Scanner::read(std::vector<CandidateReader::Source> sources,
                   const std::vector<uint64_t*>& stored, bool background, uint64_t& bytesRead) {
    CandidateReader reader(std::move(sources), blockBytes, background);
    while (const CandidateReader::Batch* batch = reader.next()) {
        for (const auto& [source, end] : batch->ends) *stored[source] = end;
        for (std::string_view line : batch->lines) count(line);
    }
    bytesRead = reader.bytesRead();
}

void Scanner::count(std::string_view line) {
    if (!parser_.parse(line, reply_)) return;
    const auto record = static_cast<uint32_t>(dates_.size());  // the number a new record gets
    // The key "|" (no message id, no request id) identifies nothing: such lines always count.
    if (!reply_.messageId.empty() || !reply_.requestId.empty()) {
        key_.assign(reply_.messageId);
        key_ += '|';
        key_ += reply_.requestId;
        const KeySet::Hash key = KeySet::hash(key_);
        if (const auto held = seen_.find(key)) {
            raise(*held);
            return;
        }
        seen_.insert(key, record);
    }
    if (reply_.model != lastModel_.name()) lastModel_ = Model(reply_.model);
    fresh_.push_back(Rec{reply_.date, lastModel_, reply_.input, reply_.output, reply_.cacheWrite,
                         reply_.cacheRead});
    dates_.push_back(reply_.date);
}

void Scanner::raise(uint32_t record) {
    const auto grow = [this](Rec& rec) {
        bool grew = false;
        for (auto [held, seen] :
             {std::pair{&rec.input, reply_.input}, std::pair{&rec.output, reply_.output},
              std::pair{&rec.cacheWrite, reply_.cacheWrite},
              std::pair{&rec.cacheRead, reply_.cacheRead}}) {
            if (seen > *held) {
                *held = seen;
                grew = true;
            }
        }
        return grew;
    };
    if (record >= firstFresh_) {
        grow(fresh_[record - firstFresh_]);
        return;
    }
    const size_t at = position(record);
    Rec rec = all_[at];
    if (!grow(rec)) return;
    all_.update(at, rec);
    ++raised_;
}

size_t Scanner::position(uint32_t record) const {
    const auto rank = ranks_.find(record);
    return all_.lowerBound(dates_[record]) + (rank == ranks_.end() ? 0 : rank->second);
}

void Scanner::rankSharedDates() {
    // The merge puts the new records of a date after the held ones, in the order they were
    // counted (the sort is stable): a record's rank among its date is the number of held records
    // of that date and of new ones counted before it. Only dates that several records share
    // need counting.
    std::unordered_map<double, uint32_t> placed;  // by shared date: records placed so far
    for (size_t i = 0; i < fresh_.size();) {
        const double date = fresh_[i].date;
        size_t end = i + 1;
        while (end < fresh_.size() && fresh_[end].date == date) ++end;
        const size_t held = all_.empty() || date > all_.back().date
                                ? 0
                                : all_.upperBound(date) - all_.lowerBound(date);
        if (end - i > 1 || held != 0) placed[date] = static_cast<uint32_t>(held);
        i = end;
    }
    if (placed.empty()) return;
    for (auto record = firstFresh_; record < dates_.size(); ++record) {
        const auto shared = placed.find(dates_[record]);
        if (shared == placed.end()) continue;
        if (shared->second != 0) ranks_[record] = shared->second;
        ++shared->second;
    }
}

}  // namespace brimwell::usage
