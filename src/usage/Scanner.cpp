#include "usage/Scanner.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <limits>

namespace brimwell::usage {
namespace {

bool isLogName(std::string_view name) {
    constexpr std::string_view ext = ".jsonl";
    return name.size() > ext.size() && name.ends_with(ext);
}

bool sameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

Scanner::Scanner(std::vector<std::filesystem::path> roots) : roots_(std::move(roots)) {
}

Scanner::~Scanner() = default;

std::vector<std::string> Scanner::folders() const {
    std::vector<std::string> all;
    all.reserve(folders_.size() + linkedFolders_.size());
    for (const auto& [path, scan] : folders_) all.push_back(path);
    for (const auto& [path, scan] : linkedFolders_) all.push_back(path);
    return all;
}

// Lists folder `path` (`folder` its entry among the known ones): picks the regular files (also
// those reached through a link) whose name has the extension "jsonl", and lists the folders in
// it, all of them when `whole`, else only those not known yet. Links to folders are never
// entered, so a link loop cannot trap the walk, and anything but a regular file (a pipe, a
// device, a broken link) is never opened. False when the folder cannot be opened.
bool Scanner::list(std::string& path, const std::string* folder, bool whole, Picked& picked) {
    DIR* dir = opendir(path.c_str());
    if (!dir) {
        // Gone, or a root that is no folder (which holds no logs), is no failure to read.
        if (errno != ENOENT && errno != ENOTDIR) unreadable_.push_back({path, errno, true});
        return false;
    }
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
            pick(path, st, folder, type == DT_LNK, picked);
        if (type == DT_DIR) {
            const auto [known, fresh] = folders_.try_emplace(path, scans_);
            known->second = scans_;
            if (fresh) ++folderChanges_;
            if (whole || fresh) list(path, &known->first, true, picked);
        }
        path.resize(keep);
    }
    closedir(dir);
    return true;
}

void Scanner::pick(const std::string& path, const struct stat& st, const std::string* folder,
                   bool linked, Picked& picked) {
    const FileId id{st.st_dev, st.st_ino};
    FileState& state = files_[id];
    if (state.scan == scans_) return;  // another name of a file met already
    state.id = id;
    state.scan = scans_;
    state.folder = folder;
    if (linked) {
        // The folder the file is in, for the changes made there.
        if (char* real = realpath(path.c_str(), nullptr)) {
            const auto [target, fresh] = linkedFolders_.try_emplace(
                std::filesystem::path(real).parent_path().string(), scans_);
            target->second = scans_;
            if (fresh) ++folderChanges_;
            free(real);
        }
    }
    const auto size = static_cast<uint64_t>(st.st_size);
    if (size == state.size && sameTime(st.st_mtim, state.changed)) return;  // unchanged
    state.size = size;
    state.changed = st.st_mtim;
    const uint64_t start = size < state.offset ? 0 : state.offset;
    if (start >= size) return;
    state.project = projectOf(path);
    picked.bytes += size - start;
    picked.sources.push_back({path, start, state.fingerprint});
    picked.states.push_back(&state);  // stays valid: map elements never move
}

Scanner::Outcome Scanner::scan() {
    ++scans_;
    unreadable_.clear();
    Picked picked;
    for (const auto& root : roots_) {
        std::string path = root.string();
        const auto [known, fresh] = folders_.try_emplace(path, 0);
        if (list(path, &known->first, true, picked)) {
            known->second = scans_;
            if (fresh) ++folderChanges_;
        }
    }
    // What the walk did not meet is gone. A file takes its state along, so that a new file that
    // gets its number is read from its start.
    forgetGone(true, {});
    for (auto* known : {&folders_, &linkedFolders_})
        folderChanges_ +=
            std::erase_if(*known, [this](const auto& f) { return f.second != scans_; });
    return finish(std::move(picked));
}

Scanner::Outcome Scanner::scan(const std::vector<std::string>& changed) {
    for (const std::string& folder : changed)
        if (!folders_.contains(folder)) return scan();
    ++scans_;
    unreadable_.clear();
    Picked picked;
    std::vector<const std::string*> listed;
    bool gone = false;
    for (const std::string& folder : changed) {
        const std::string* known = &folders_.find(folder)->first;
        if (std::find(listed.begin(), listed.end(), known) != listed.end()) continue;
        std::string path = folder;
        if (list(path, known, false, picked))
            listed.push_back(known);
        else
            gone = true;
    }
    forgetGone(false, listed);
    Outcome outcome = finish(std::move(picked));
    if (gone) {
        // What else went with the folder, only the whole tree tells.
        const Outcome whole = scan();
        outcome.fileCount = whole.fileCount;
        outcome.added += whole.added;
        outcome.raised += whole.raised;
        outcome.bytesRead += whole.bytesRead;
    }
    return outcome;
}

// Forgets the files the scan did not meet: in the whole tree, or in the folders `listed`.
void Scanner::forgetGone(bool whole, const std::vector<const std::string*>& listed) {
    std::erase_if(files_, [&](const auto& file) {
        const FileState& state = file.second;
        const bool gone =
            state.scan != scans_ &&
            (whole || std::find(listed.begin(), listed.end(), state.folder) != listed.end());
        if (gone && keepChanges_) changes_.gone.emplace_back(state.id.device, state.id.inode);
        return gone;
    });
}

Project Scanner::projectOf(std::string_view path) const {
    for (const auto& root : roots_) {
        const std::string& base = root.native();
        if (path.size() <= base.size() + 1 || !path.starts_with(base) || path[base.size()] != '/')
            continue;
        const std::string_view rest = path.substr(base.size() + 1);
        const size_t slash = rest.find('/');
        return slash == std::string_view::npos ? Project() : Project(rest.substr(0, slash));
    }
    return Project();
}

Scanner::Mark Scanner::mark(const FileState& state) {
    return {static_cast<uint64_t>(state.id.device),
            static_cast<uint64_t>(state.id.inode),
            state.size,
            static_cast<int64_t>(state.changed.tv_sec) * 1'000'000'000 + state.changed.tv_nsec,
            state.offset,
            state.fingerprint};
}

void Scanner::restore(Replies replies, const std::vector<Mark>& files) {
    for (const Mark& m : files) {
        FileState& state =
            files_[FileId{static_cast<dev_t>(m.device), static_cast<ino_t>(m.inode)}];
        state.id = {static_cast<dev_t>(m.device), static_cast<ino_t>(m.inode)};
        state.size = m.size;
        state.changed = {static_cast<time_t>(m.changed / 1'000'000'000),
                         static_cast<long>(m.changed % 1'000'000'000)};
        state.offset = m.offset;
        state.fingerprint = m.fingerprint;
    }
    // Numbered in the order they come, as a scan numbers the replies of its lines; a key that
    // comes again is passed over. The kept replies close up in place.
    seen_.reserve(replies.size());
    size_t kept = 0;
    for (size_t i = 0; i < replies.size(); ++i) {
        if (!seen_.insert(replies[i].key, static_cast<uint32_t>(kept))) continue;
        dates_.push_back(replies[i].rec.date);
        if (kept != i) replies[kept] = replies[i];
        ++kept;
    }
    // Listed in date order, the records of a date in the order of their numbers, as a scan's
    // merge lists them. Sorting (date, number) pairs moves a fraction of the bytes that sorting
    // the replies would.
    std::vector<std::pair<double, uint32_t>, LargeAllocator<std::pair<double, uint32_t>>> order(
        kept);
    for (size_t i = 0; i < kept; ++i) order[i] = {replies[i].rec.date, static_cast<uint32_t>(i)};
    std::sort(order.begin(), order.end());
    // A record that shares its date is found by its rank among them (see `position`).
    for (size_t i = 0; i < kept;) {
        size_t end = i + 1;
        for (; end < kept && order[end].first == order[i].first; ++end)
            ranks_.emplace_back(order[end].second, static_cast<uint32_t>(end - i));
        i = end;
    }
    std::sort(ranks_.begin(), ranks_.end());
    // Into the list a chunk at a time: each fills one chunk of its own, with no copy between.
    std::vector<Rec> chunk;
    chunk.reserve(RecList::chunkSize);
    for (const auto& [date, i] : order) {
        chunk.push_back(replies[i].rec);
        if (chunk.size() == RecList::chunkSize) {
            all_.merge(chunk);
            chunk.clear();
        }
    }
    all_.merge(chunk);
}

Scanner::Changes Scanner::everything() const {
    Changes all;
    all.replies.reserve(seen_.size() + keyless_.size());
    const auto add = [&](KeySet::Hash key, uint32_t record) {
        all.replies.push_back({key, all_[position(record)]});
    };
    seen_.forEach(add);
    for (const auto& [key, record] : keyless_) add(key, record);
    for (const auto& [id, state] : files_) all.files.push_back(mark(state));
    return all;
}

Scanner::Outcome Scanner::finish(Picked picked) {
    Outcome outcome;
    outcome.fileCount = fileCount();
    firstFresh_ = static_cast<uint32_t>(dates_.size());
    raised_ = 0;
    // Reading on a thread of its own pays once there is more than one read to overlap;
    // for the few new lines of an ordinary scan, starting the thread and waking each side would
    // cost more than it saves.
    if (!picked.sources.empty())
        read(std::move(picked.sources), picked.states, picked.bytes > blockBytes,
             outcome.bytesRead);

    outcome.added = fresh_.size();
    outcome.raised = raised_;
    if (keepChanges_) {
        for (const auto& [key, record] : counted_)
            changes_.replies.push_back({key, fresh_[record - firstFresh_]});
        for (const FileState* state : picked.states) changes_.files.push_back(mark(*state));
    }
    counted_.clear();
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
                   const std::vector<FileState*>& states, bool background, uint64_t& bytesRead) {
    CandidateReader reader(std::move(sources), blockBytes, background);
    std::vector<bool> opened(states.size());
    while (const CandidateReader::Batch* batch = reader.next()) {
        for (const CandidateReader::End& end : batch->ends) {
            FileState& state = *states[end.source];
            state.offset = end.offset;
            if (end.fingerprint) state.fingerprint = *end.fingerprint;
            opened[end.source] = true;
        }
        for (size_t i = 0; i < batch->lines.size(); ++i)
            count(batch->lines[i], states[batch->sources[i]]->project);
    }
    // A file the reader could not open (no permission) is tried again at the next scan, even
    // when it is made readable without changing its size or time. Why it could not, the
    // opening tells again.
    for (size_t i = 0; i < states.size(); ++i) {
        if (opened[i]) continue;
        states[i]->size = std::numeric_limits<uint64_t>::max();
        const std::string& path = reader.sources()[i].path;
        if (const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); fd >= 0)
            ::close(fd);
        else
            unreadable_.push_back({path, errno, false});
    }
    bytesRead = reader.bytesRead();
}

void Scanner::count(std::string_view line, Project project) {
    if (!parser_.parse(line, reply_)) return;
    const auto record = static_cast<uint32_t>(dates_.size());  // the number a new record gets
    // The key "|" (no message id, no request id) identifies nothing: such lines always count.
    // The history keeps them under a key made of the whole line.
    if (!reply_.messageId.empty() || !reply_.requestId.empty()) {
        key_.assign(reply_.messageId);
        key_ += '|';
        key_ += reply_.requestId;
        const KeySet::Hash key = KeySet::hash(key_);
        if (const auto held = seen_.find(key)) {
            raise(*held, key);
            return;
        }
        seen_.insert(key, record);
        if (keepChanges_) counted_.emplace_back(key, record);
    } else {
        key_.assign("\n");
        key_ += line;
        keyless_.emplace_back(KeySet::hash(key_), record);
        if (keepChanges_) counted_.push_back(keyless_.back());
    }
    if (reply_.model != lastModel_.name()) lastModel_ = Model(reply_.model);
    fresh_.push_back(Rec{reply_.date, lastModel_, reply_.input, reply_.output, reply_.cacheWrite,
                         reply_.cacheRead, project});
    dates_.push_back(reply_.date);
}

void Scanner::raise(uint32_t record, KeySet::Hash key) {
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
    if (keepChanges_) changes_.replies.push_back({key, rec});
}

size_t Scanner::position(uint32_t record) const {
    const auto rank = std::lower_bound(ranks_.begin(), ranks_.end(), std::pair{record, 0u});
    return all_.lowerBound(dates_[record]) +
           (rank != ranks_.end() && rank->first == record ? rank->second : 0);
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
        if (shared->second != 0) ranks_.emplace_back(record, shared->second);  // in order
        ++shared->second;
    }
}

}  // namespace brimwell::usage
