#include "usage/Ledger.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <tuple>
#include <utility>

namespace brimwell::usage {
namespace {

namespace fs = std::filesystem;

// "Brmw": marks the file as Brimwell's history, so that a foreign database is never written to.
constexpr int kApplicationId = 0x42726d77;
// How long a write waits for another process that holds the history: "a moment".
constexpr int kBusyMs = 3000;

// The changes from one schema version to the next: step i brings version i to version i + 1.
// A later version appends its step; every file is brought up to date when it is opened.
constexpr const char* kMigrations[] = {
    R"(CREATE TABLE machines(id INTEGER PRIMARY KEY, hash TEXT NOT NULL UNIQUE);
       CREATE TABLE models(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);
       CREATE TABLE projects(id INTEGER PRIMARY KEY, folder TEXT NOT NULL UNIQUE);
       CREATE TABLE replies(
           key BLOB PRIMARY KEY,
           machine INTEGER NOT NULL,
           date REAL NOT NULL,
           model INTEGER NOT NULL,
           project INTEGER NOT NULL,
           input INTEGER NOT NULL,
           output INTEGER NOT NULL,
           cache_write INTEGER NOT NULL,
           cache_read INTEGER NOT NULL) WITHOUT ROWID;
       CREATE TABLE files(
           device INTEGER NOT NULL,
           inode INTEGER NOT NULL,
           size INTEGER NOT NULL,
           changed INTEGER NOT NULL,
           offset INTEGER NOT NULL,
           fingerprint INTEGER NOT NULL,
           PRIMARY KEY(device, inode)) WITHOUT ROWID;)",
};
static_assert(std::size(kMigrations) == Ledger::schemaVersion);

// A failure of the database; `broken` when the file itself cannot be used and must be set aside,
// otherwise one that may pass (a full disk).
struct Failure {
    bool broken;
    std::string reason;
};

bool isBroken(int code) {
    switch (code & 0xff) {
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
        case SQLITE_FORMAT:
            return true;
        default:
            return false;
    }
}

std::string reasonOf(int code) {
    switch (code & 0xff) {
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
            return "the file is damaged";
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return "another program kept it locked";
        case SQLITE_FULL:
            return "the disk is full";
        default:
            return sqlite3_errstr(code);
    }
}

void check(int code) {
    if (code != SQLITE_OK && code != SQLITE_ROW && code != SQLITE_DONE)
        throw Failure{isBroken(code), reasonOf(code)};
}

void exec(sqlite3* db, const char* sql) {
    check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr));
}

KeySet::Hash keyOf(const void* blob, int size) {
    KeySet::Hash key;
    if (size != 12) return key;
    std::memcpy(&key.low, blob, 8);
    std::memcpy(&key.high, static_cast<const char*>(blob) + 8, 4);
    return key;
}

}  // namespace

// A prepared statement, finalised when it goes.
struct Ledger::Statement {
    sqlite3_stmt* s = nullptr;
    Statement(sqlite3* db, const char* sql) { check(sqlite3_prepare_v2(db, sql, -1, &s, nullptr)); }
    ~Statement() { sqlite3_finalize(s); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool step() {
        const int code = sqlite3_step(s);
        check(code);
        return code == SQLITE_ROW;
    }
    void run() {
        step();
        sqlite3_reset(s);
    }
    void bind(int i, int64_t v) { sqlite3_bind_int64(s, i, v); }
    void bind(int i, uint64_t v) { sqlite3_bind_int64(s, i, static_cast<int64_t>(v)); }
    void bind(int i, double v) { sqlite3_bind_double(s, i, v); }
    void bind(int i, const std::string& v) {
        sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    }
    int64_t integer(int i) { return sqlite3_column_int64(s, i); }
};

namespace {

int64_t pragma(sqlite3* db, const char* name) {
    const std::string sql = std::string("PRAGMA ") + name;
    sqlite3_stmt* s = nullptr;
    check(sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr));
    const int code = sqlite3_step(s);
    const int64_t value = code == SQLITE_ROW ? sqlite3_column_int64(s, 0) : 0;
    sqlite3_finalize(s);
    check(code);
    return value;
}

// Whether the file is Brimwell's history of a schema this program knows; throws when not.
void checkSchema(sqlite3* db, bool fresh) {
    const int64_t id = pragma(db, "application_id");
    if (id != kApplicationId && !(fresh && id == 0))
        throw Failure{true, "it isn't Brimwell's history"};
    if (pragma(db, "user_version") > Ledger::schemaVersion)
        throw Failure{true, "it was written by a newer version of Brimwell"};
}

void loadAll(sqlite3* db, Ledger::Contents& contents) {
    std::unordered_map<int64_t, Model> models;
    std::unordered_map<int64_t, Project> projects;
    {
        sqlite3_stmt* s = nullptr;
        check(sqlite3_prepare_v2(db, "SELECT id, name FROM models", -1, &s, nullptr));
        while (sqlite3_step(s) == SQLITE_ROW)
            models.emplace(sqlite3_column_int64(s, 0),
                           Model(reinterpret_cast<const char*>(sqlite3_column_text(s, 1))));
        sqlite3_finalize(s);
        check(sqlite3_prepare_v2(db, "SELECT id, folder FROM projects", -1, &s, nullptr));
        while (sqlite3_step(s) == SQLITE_ROW)
            projects.emplace(sqlite3_column_int64(s, 0),
                             Project(reinterpret_cast<const char*>(sqlite3_column_text(s, 1))));
        sqlite3_finalize(s);
    }
    sqlite3_stmt* s = nullptr;
    check(sqlite3_prepare_v2(db,
                             "SELECT key, date, model, project, input, output, cache_write, "
                             "cache_read FROM replies",
                             -1, &s, nullptr));
    int code;
    // Models and projects come a few to a history: the last one met is almost always the next.
    int64_t lastModel = -1, lastProject = -1;
    Model model;
    Project project;
    while ((code = sqlite3_step(s)) == SQLITE_ROW) {
        Scanner::Reply r;
        r.key = keyOf(sqlite3_column_blob(s, 0), sqlite3_column_bytes(s, 0));
        r.rec.date = sqlite3_column_double(s, 1);
        if (const int64_t m = sqlite3_column_int64(s, 2); m != lastModel) {
            lastModel = m;
            model = models[m];
        }
        if (const int64_t p = sqlite3_column_int64(s, 3); p != lastProject) {
            lastProject = p;
            project = projects[p];
        }
        r.rec.model = model;
        r.rec.project = project;
        r.rec.input = sqlite3_column_int64(s, 4);
        r.rec.output = sqlite3_column_int64(s, 5);
        r.rec.cacheWrite = sqlite3_column_int64(s, 6);
        r.rec.cacheRead = sqlite3_column_int64(s, 7);
        contents.replies.push_back(r);
    }
    sqlite3_finalize(s);
    check(code);
    check(sqlite3_prepare_v2(db,
                             "SELECT device, inode, size, changed, offset, fingerprint FROM files",
                             -1, &s, nullptr));
    while ((code = sqlite3_step(s)) == SQLITE_ROW) {
        contents.files.push_back({static_cast<uint64_t>(sqlite3_column_int64(s, 0)),
                                  static_cast<uint64_t>(sqlite3_column_int64(s, 1)),
                                  static_cast<uint64_t>(sqlite3_column_int64(s, 2)),
                                  sqlite3_column_int64(s, 3),
                                  static_cast<uint64_t>(sqlite3_column_int64(s, 4)),
                                  static_cast<uint64_t>(sqlite3_column_int64(s, 5))});
    }
    sqlite3_finalize(s);
    check(code);
}

}  // namespace

Ledger::Ledger(std::filesystem::path path, const std::filesystem::path& machineIdFile)
    : path_(std::move(path)), machine_(machineHash(machineIdFile)) {
}

Ledger::~Ledger() {
    close();
}

std::string Ledger::machineHash(const std::filesystem::path& machineIdFile) {
    std::string id;
    std::ifstream in(machineIdFile);
    std::getline(in, id);
    // Keyed with the program's name, so that the id itself never leaves the machine and other
    // programs' hashes of it do not match.
    const KeySet::Hash h = KeySet::hash("brimwell history " + id);
    char text[25];
    std::snprintf(text, sizeof text, "%016llx%08x", static_cast<unsigned long long>(h.low),
                  static_cast<unsigned>(h.high));
    return text;
}

void Ledger::close() {
    sqlite3_close_v2(db_);
    db_ = nullptr;
    models_.clear();
    projects_.clear();
}

bool Ledger::open(Contents& contents) {
    try {
        return start(contents);
    } catch (const Failure& failure) {
        contents = {};
        if (!failure.broken) {
            close();
            notice_ = "Your usage history can't be kept (" + failure.reason +
                      "): totals count only what Claude Code's logs still hold.";
            return false;
        }
        try {
            setAside(failure.reason);
            return true;
        } catch (const Failure& again) {
            close();
            notice_ = "Your usage history can't be kept (" + again.reason +
                      "): totals count only what Claude Code's logs still hold.";
            return false;
        }
    }
}

bool Ledger::start(Contents& contents) {
    close();
    std::error_code ec;
    fs::create_directories(path_.parent_path(), ec);
    const bool fresh = !fs::exists(path_, ec) || fs::file_size(path_, ec) == 0;
    const int code =
        sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (code != SQLITE_OK) throw Failure{false, reasonOf(code)};
    sqlite3_busy_timeout(db_, kBusyMs);
    // Looked at before anything is written: a file that is not ours stays as it was.
    checkSchema(db_, fresh);
    exec(db_, "PRAGMA journal_mode=WAL");
    exec(db_, "PRAGMA synchronous=NORMAL");
    exec(db_, "BEGIN IMMEDIATE");
    try {
        checkSchema(db_, fresh);  // again, now that no other process can change it
        int64_t version = pragma(db_, "user_version");
        for (; version < schemaVersion; ++version) exec(db_, kMigrations[version]);
        exec(db_, ("PRAGMA user_version=" + std::to_string(schemaVersion)).c_str());
        exec(db_, ("PRAGMA application_id=" + std::to_string(kApplicationId)).c_str());
        machineId_ = idOf("machines", "hash", machine_);
        exec(db_, "COMMIT");
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    // One snapshot: no reply is missed that a file's mark says was read.
    exec(db_, "BEGIN");
    loadAll(db_, contents);
    exec(db_, "COMMIT");
    return true;
}

void Ledger::setAside(const std::string& reason) {
    close();
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm utc;
    gmtime_r(&now, &utc);
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    fs::path aside = path_;
    aside += std::string(".broken-") + stamp;
    std::error_code ec;
    for (int n = 2; fs::exists(aside, ec); ++n) {
        aside = path_;
        aside += std::string(".broken-") + stamp + "-" + std::to_string(n);
    }
    // The write-ahead log and its index go along: left behind, they would be read into the new
    // file.
    for (const char* part : {"", "-wal", "-shm"}) {
        fs::path from = path_, to = aside;
        from += part;
        to += part;
        if (fs::exists(from, ec)) fs::rename(from, to, ec);
        if (ec) fs::remove(from, ec);
    }
    Contents none;
    start(none);
    notice_ = "Your usage history couldn't be used (" + reason + "), so it was set aside as " +
              aside.filename().string() +
              " and started again from Claude Code's logs and what Brimwell had counted.";
}

// The id of the row of `table` whose `column` is `text`, added when there is none.
int64_t Ledger::idOf(const char* table, const char* column, const std::string& text) {
    const std::string add = std::string("INSERT OR IGNORE INTO ") + table + "(" + column +
                            ") VALUES(?)",
                      find = std::string("SELECT id FROM ") + table + " WHERE " + column + "=?";
    Statement adding(db_, add.c_str());
    adding.bind(1, text);
    adding.run();
    Statement finding(db_, find.c_str());
    finding.bind(1, text);
    finding.step();
    return finding.integer(0);
}

int64_t Ledger::modelId(const Model& model) {
    if (auto it = models_.find(model); it != models_.end()) return it->second;
    return models_[model] = idOf("models", "name", model.name());
}

int64_t Ledger::projectId(Project project) {
    if (auto it = projects_.find(project); it != projects_.end()) return it->second;
    return projects_[project] = idOf("projects", "folder", project.folder());
}

Ledger::Written Ledger::write(const Scanner::Changes& changes) {
    if (changes.empty()) return Written::yes;
    if (!db_) return Written::failed;
    try {
        exec(db_, "BEGIN IMMEDIATE");
        try {
            // In the order of their keys, the replies go into the table's tree one after the
            // other instead of all over it.
            std::vector<const Scanner::Reply*> replies;
            replies.reserve(changes.replies.size());
            for (const auto& r : changes.replies) replies.push_back(&r);
            std::stable_sort(replies.begin(), replies.end(), [](auto* a, auto* b) {
                return std::tie(a->key.low, a->key.high) < std::tie(b->key.low, b->key.high);
            });
            Statement put(db_,
                          "INSERT INTO replies VALUES(?,?,?,?,?,?,?,?,?) ON CONFLICT(key) DO "
                          "UPDATE SET input=max(input,excluded.input), "
                          "output=max(output,excluded.output), "
                          "cache_write=max(cache_write,excluded.cache_write), "
                          "cache_read=max(cache_read,excluded.cache_read)");
            for (const Scanner::Reply* r : replies) {
                char key[12];
                std::memcpy(key, &r->key.low, 8);
                std::memcpy(key + 8, &r->key.high, 4);
                sqlite3_bind_blob(put.s, 1, key, sizeof key, SQLITE_TRANSIENT);
                put.bind(2, machineId_);
                put.bind(3, r->rec.date);
                put.bind(4, modelId(r->rec.model));
                put.bind(5, projectId(r->rec.project));
                put.bind(6, r->rec.input);
                put.bind(7, r->rec.output);
                put.bind(8, r->rec.cacheWrite);
                put.bind(9, r->rec.cacheRead);
                put.run();
            }
            Statement file(db_, "INSERT OR REPLACE INTO files VALUES(?,?,?,?,?,?)");
            for (const Scanner::Mark& m : changes.files) {
                file.bind(1, m.device);
                file.bind(2, m.inode);
                file.bind(3, m.size);
                file.bind(4, m.changed);
                file.bind(5, m.offset);
                file.bind(6, m.fingerprint);
                file.run();
            }
            Statement gone(db_, "DELETE FROM files WHERE device=? AND inode=?");
            for (const auto& [device, inode] : changes.gone) {
                gone.bind(1, device);
                gone.bind(2, inode);
                gone.run();
            }
            exec(db_, "COMMIT");
        } catch (...) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
        failing_ = false;
        return Written::yes;
    } catch (const Failure& failure) {
        // Ids written in the transaction that was undone are no more.
        models_.clear();
        projects_.clear();
        if (!failure.broken) {
            if (!std::exchange(failing_, true))
                notice_ = "Your usage history couldn't be saved (" + failure.reason +
                          "); Brimwell keeps counting and tries again at its next scan.";
            return Written::failed;
        }
        try {
            setAside(failure.reason);
            return Written::setAside;
        } catch (const Failure& again) {
            close();
            notice_ = "Your usage history can't be kept (" + again.reason +
                      "): totals count only what Claude Code's logs still hold.";
            return Written::failed;
        }
    }
}

Ledger::Contents Ledger::read(const std::filesystem::path& path) {
    Contents contents;
    sqlite3* db = nullptr;
    std::error_code ec;
    if (fs::exists(path, ec) &&
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, kBusyMs);
        try {
            checkSchema(db, false);
            exec(db, "BEGIN");
            if (pragma(db, "user_version") == schemaVersion) loadAll(db, contents);
            exec(db, "COMMIT");
        } catch (const Failure&) {
            contents = {};
        }
    }
    sqlite3_close_v2(db);
    return contents;
}

}  // namespace brimwell::usage
