#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <deque>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "usage/CandidateReader.h"
#include "usage/KeySet.h"
#include "usage/LargeAllocator.h"
#include "usage/LineParser.h"
#include "usage/RecList.h"

namespace brimwell::usage {

// Reads Claude Code's session logs (every "*.jsonl" file under the roots, at any depth) and turns
// each assistant reply with a token usage into a record, once.
//
// Claude Code logs a reply as it streams, one line per content block: every line carries the
// reply's message id and request id, and the output count grows from line to line. Lines with
// the same ids are one reply, counted once with each of its four counts the largest any of its
// lines holds, in whatever order, scan, file or root the lines come; its date and model are those
// of the first line counted. A line that raises the counts of a reply counted in an earlier scan
// changes that record.
//
// Each file is read on from where the previous scan stopped, in whole lines only; a file that
// has neither grown nor changed since is not read at all. A scan looks at the whole tree, or
// only at folders known to have changed. A file that shrank, that was written again (its first
// bytes or those before the stopping place are not what they were) or that another file replaced
// is read again from its start, and the ids keep its replies from counting twice. A file reached
// under several names (links) is read and counted once. When there is much to read, a thread of
// its own reads files and finds the lines that may be replies while the scan parses the lines
// found, and the two take turns at the files.
//
// Not thread-safe: the store keeps one scanner on its scan thread.
class Scanner {
public:
    // The size of each read: small enough that the bytes read are still in the processor's
    // cache when the search for replies looks at them.
    static constexpr size_t blockBytes = 256u << 10;

    // The roots are walked in order; one that does not exist holds no logs.
    explicit Scanner(std::vector<std::filesystem::path> roots);
    ~Scanner();
    Scanner(const Scanner&) = delete;
    Scanner& operator=(const Scanner&) = delete;

    // A counted reply as the history keeps it: its deduplication key and its record. A reply
    // logged without ids is kept under a key made of its line.
    struct Reply {
        KeySet::Hash key;
        Rec rec;
    };
    // A run's replies, as the history hands them back: often a million or more at once.
    using Replies = std::vector<Reply, LargeAllocator<Reply>>;
    // How far a log file was read, as the history keeps it, so that a later run reads on from
    // there: the file's identity (device and inode), its size and time of change then, the
    // offset after its last complete line and its fingerprint there.
    struct Mark {
        uint64_t device = 0, inode = 0, size = 0;
        int64_t changed = 0;  // nanoseconds since 1970
        uint64_t offset = 0, fingerprint = 0;
    };
    // What scans changed since it was last taken: replies counted or raised (a reply raised
    // twice may come twice, the larger counts last), files read on, and files gone.
    struct Changes {
        std::vector<Reply> replies;
        std::vector<Mark> files;
        std::vector<std::pair<uint64_t, uint64_t>> gone;  // (device, inode)
        bool empty() const { return replies.empty() && files.empty() && gone.empty(); }
    };

    struct Outcome {
        int64_t fileCount = 0;   // log files found, each once
        size_t added = 0;        // records this scan added
        size_t raised = 0;       // times this scan raised the counts of an earlier scan's record
        uint64_t bytesRead = 0;  // from the log files
    };

    // One incremental scan of the tree.
    Outcome scan();
    // One incremental scan of the files in `changed`, folders of the tree that a scan met
    // before, and of the folders that appeared in them. A changed folder it has not met, or
    // one that is gone, makes it a scan of the whole tree.
    Outcome scan(const std::vector<std::string>& changed);

    // Takes up what an earlier run counted and how far it read each file, on a new scanner
    // before its first scan: the replies count as if read again, and a file whose size and time
    // of change are still those of its mark is not read at all.
    void restore(Replies replies, const std::vector<Mark>& files);
    // From now on, keeps what the scans change until `takeChanges` takes it (or no longer).
    void keepChanges(bool keep) {
        keepChanges_ = keep;
        if (!keep) changes_ = {};
    }
    Changes takeChanges() { return std::exchange(changes_, {}); }
    // Every reply counted, with its key, and the mark of every file: what a new history needs.
    Changes everything() const;

    // Every record counted so far, ascending by date.
    const RecList& all() const { return all_; }
    const std::vector<std::filesystem::path>& roots() const { return roots_; }
    // The log files known, each once.
    int64_t fileCount() const { return static_cast<int64_t>(files_.size()); }
    // The folders whose changes a scan would see: those under the roots, and those that hold the
    // files that links in them lead to. The number of times they changed tells when to ask again.
    std::vector<std::string> folders() const;
    uint64_t folderChanges() const { return folderChanges_; }
    // What the last scan could not read: a folder it could not list or a log it could not open,
    // with the reason (an errno value). A log read before is not opened again until it changes,
    // so what is here keeps replies from being counted.
    struct Unreadable {
        std::string path;
        int error = 0;
        bool folder = false;
    };
    const std::vector<Unreadable>& unreadable() const { return unreadable_; }
    // Deduplication keys held, and the bytes they take.
    size_t keyCount() const { return seen_.size(); }
    size_t keyBytes() const { return seen_.bytes(); }

private:
    struct FileId {
        dev_t device;
        ino_t inode;
        bool operator==(const FileId&) const = default;
    };
    struct FileIdHash {
        size_t operator()(const FileId& id) const { return id.inode * 31 + id.device; }
    };
    // What the scans know of one file, whatever names lead to it.
    struct FileState {
        FileId id{};
        Project project;           // the folder under the root it lies in
        uint64_t offset = 0;       // after the last complete line read
        uint64_t fingerprint = 0;  // of the file at that offset
        uint64_t size = 0;         // and the size and time of change it had then
        timespec changed = {};
        uint64_t scan = 0;                    // the last scan that found it
        const std::string* folder = nullptr;  // where that scan found it
    };
    // The files a scan reads, each from where to read it.
    struct Picked {
        std::vector<CandidateReader::Source> sources;
        std::vector<FileState*> states;  // where to store how far each was read
        uint64_t bytes = 0;
    };
    bool list(std::string& path, const std::string* folder, bool whole, Picked& picked);
    void pick(const std::string& path, const struct stat& st, const std::string* folder,
              bool linked, Picked& picked);
    Project projectOf(std::string_view path) const;
    void forgetGone(bool whole, const std::vector<const std::string*>& listed);
    Outcome finish(Picked picked);
    void read(std::vector<CandidateReader::Source> sources, const std::vector<FileState*>& states,
              bool background, uint64_t& bytesRead);
    void count(std::string_view line, Project project);
    void raise(uint32_t record, KeySet::Hash key);
    static Mark mark(const FileState& state);
    size_t position(uint32_t record) const;
    void rankSharedDates();

    std::vector<std::filesystem::path> roots_;
    std::unordered_map<FileId, FileState, FileIdHash> files_;
    uint64_t scans_ = 0;
    std::unordered_map<std::string, uint64_t> folders_;        // by path: the last scan that met it
    std::unordered_map<std::string, uint64_t> linkedFolders_;  // the same, for link targets
    uint64_t folderChanges_ = 0;

    // Records are numbered in the order they are counted. A record of an earlier scan is found
    // in `all_` by its date and, among records of the same date (which keep the order they were
    // counted in), by how many of them come before it: that number is written down only when
    // it is not 0, which is rare, in the order of the record numbers, 8 bytes each.
    KeySet seen_;               // the key of every counted reply, with its record's number
    std::deque<double> dates_;  // by record number
    std::vector<std::pair<uint32_t, uint32_t>> ranks_;  // (record number, rank) when not 0
    RecList all_;
    std::vector<Rec> fresh_;  // this scan's new records, numbered from `firstFresh_` on
    uint32_t firstFresh_ = 0;
    size_t raised_ = 0;
    bool keepChanges_ = false;
    std::vector<std::pair<KeySet::Hash, uint32_t>> counted_;  // this scan's new records' keys
    std::vector<std::pair<KeySet::Hash, uint32_t>> keyless_;  // the keys of replies without ids
    Changes changes_;
    std::vector<Unreadable> unreadable_;

    LineParser parser_;
    LineParser::Reply reply_;
    std::string key_;
    Model lastModel_;
};

}  // namespace brimwell::usage
