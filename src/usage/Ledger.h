#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "usage/Scanner.h"

struct sqlite3;

namespace brimwell::usage {

// The history of every reply counted on this machine, kept in an SQLite database (WAL mode), so
// that replies stay counted after Claude Code deletes the logs that held them, and so that a
// start reads only what the logs gained since the last run. Each reply is kept under its
// deduplication key with its date, model, project, final counts and the machine it was counted
// on (a hash of /etc/machine-id, so that the histories of several machines can be merged one
// day); each log file with how far it was read. Every write is one transaction, and counts only
// ever grow: a reply written twice, also by two processes, keeps the larger of each count.
//
// The file carries a schema version; an older one is brought up to date, one from a newer
// Brimwell is not touched. A file that cannot be used (not a database, damaged, of a newer
// schema, locked by another process for more than a moment) is set aside as
// "<name>.broken-<time>" and a new history started in its place.
//
// One thread at a time.
class Ledger {
public:
    static constexpr int schemaVersion = 2;

    struct Contents {
        Scanner::Replies replies;
        std::vector<Scanner::Mark> files;
    };

    // The history at `path` (its folder is created). `machineIdFile` names the machine.
    explicit Ledger(std::filesystem::path path,
                    const std::filesystem::path& machineIdFile = "/etc/machine-id");
    ~Ledger();
    Ledger(const Ledger&) = delete;
    Ledger& operator=(const Ledger&) = delete;

    // Opens the history and reads it all; a file that cannot be used is set aside first (then
    // the contents are empty). False when no history can be kept at all (the folder cannot be
    // written, for example): the caller goes on without one.
    bool open(Contents& contents);

    enum class Written {
        yes,
        // The file turned out unusable and was set aside; a new, empty one is open: write
        // everything into it.
        setAside,
        // Nothing was written (a full disk, for example): try again with these changes later.
        failed,
    };
    Written write(const Scanner::Changes& changes);
    // Whether a history is open: not when it could not be opened, or set aside and not
    // started again.
    bool usable() const { return db_ != nullptr; }

    // What went wrong last, in words for the panel: "…was set aside as history.sqlite.broken-…".
    // Taken once.
    std::optional<std::string> takeNotice() { return std::exchange(notice_, std::nullopt); }

    // The history at `path` as it stands, without writing anything: empty when there is none
    // or it cannot be read. For the commands, which leave the history to the tray.
    static Contents read(const std::filesystem::path& path);

    // The id this machine's rows carry: a hash of the machine's id from `machineIdFile`.
    static std::string machineHash(const std::filesystem::path& machineIdFile);

private:
    struct Statement;
    bool start(Contents& contents);
    void setAside(const std::string& reason);
    void close();
    int64_t idOf(const char* table, const char* column, const std::string& text);
    int64_t modelId(const Model& model);
    int64_t projectId(Project project);

    std::filesystem::path path_;
    std::string machine_;
    sqlite3* db_ = nullptr;
    int64_t machineId_ = 0;
    std::unordered_map<Model, int64_t> models_;
    std::unordered_map<Project, int64_t> projects_;
    std::optional<std::string> notice_;
    bool failing_ = false;  // the last write failed; its notice was given
};

}  // namespace brimwell::usage
