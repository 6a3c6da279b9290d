#include "usage/Ledger.h"

#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <tuple>
#include <utility>

#include "platform/Translate.h"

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
    // A reply's date, model, project and counts in one column (brimwell_reply): a start reads a
    // million replies in a fraction of the time seven columns took.
    R"(CREATE TABLE replies_2(
           key BLOB PRIMARY KEY,
           machine INTEGER NOT NULL,
           reply BLOB NOT NULL) WITHOUT ROWID;
       INSERT INTO replies_2 SELECT key, machine,
           brimwell_reply(date, model, project, input, output, cache_write, cache_read)
           FROM replies;
       DROP TABLE replies;
       ALTER TABLE replies_2 RENAME TO replies;)",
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

// The panel's notice when the history cannot be kept at all, `reason` saying why.
std::string notKept(const std::string& reason) {
    // TRANSLATORS: %s is why, such as "another program kept it locked".
    return platform::fill(platform::translate("Your usage history can't be kept (%s): totals "
                                              "count only what Claude Code's logs still hold."),
                          {reason});
}

std::string reasonOf(int code) {
    switch (code & 0xff) {
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
            return platform::translate("the file is damaged");
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return platform::translate("another program kept it locked");
        case SQLITE_FULL:
            return platform::translate("the disk is full");
        default:  // SQLite's own words, in English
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

// A reply's column: the date's eight bytes (the double's bits, least significant first), then
// the model's and the project's ids and the four counts as variable-length integers (seven bits
// a byte, least significant first, the high bit set on all but the last byte).
struct Packed {
    double date = 0;
    int64_t model = 0, project = 0;
    int64_t counts[4] = {};  // input, output, cache write, cache read
};
constexpr size_t kPackedBytes = 8 + 6 * 10;  // at the most

size_t pack(const Packed& p, unsigned char* out) {
    const auto bits = std::bit_cast<uint64_t>(p.date);
    for (int i = 0; i < 8; ++i) out[i] = static_cast<unsigned char>(bits >> (8 * i));
    size_t n = 8;
    for (const int64_t v :
         {p.model, p.project, p.counts[0], p.counts[1], p.counts[2], p.counts[3]}) {
        auto u = static_cast<uint64_t>(v);
        for (; u >= 0x80; u >>= 7) out[n++] = static_cast<unsigned char>(u | 0x80);
        out[n++] = static_cast<unsigned char>(u);
    }
    return n;
}

// False when the bytes are not a packed reply.
bool unpack(const void* data, int size, Packed& p) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (!bytes || size < 8 + 6) return false;
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= uint64_t{bytes[i]} << (8 * i);
    p.date = std::bit_cast<double>(bits);
    int at = 8;
    for (int64_t* field :
         {&p.model, &p.project, &p.counts[0], &p.counts[1], &p.counts[2], &p.counts[3]}) {
        uint64_t u = 0;
        for (int shift = 0;; shift += 7) {
            if (at == size || shift > 63) return false;
            const unsigned char byte = bytes[at++];
            u |= uint64_t{byte & 0x7fu} << shift;
            if (byte < 0x80) break;
        }
        *field = static_cast<int64_t>(u);
    }
    return at == size;
}

void resultPacked(sqlite3_context* context, const Packed& p) {
    unsigned char out[kPackedBytes];
    sqlite3_result_blob(context, out, static_cast<int>(pack(p, out)), SQLITE_TRANSIENT);
}

// brimwell_reply(date, model, project, input, output, cache_write, cache_read): the packed
// column, for the migration from the columns of version 1 and for reading such a file.
void replyFunction(sqlite3_context* context, int, sqlite3_value** args) {
    Packed p;
    p.date = sqlite3_value_double(args[0]);
    p.model = sqlite3_value_int64(args[1]);
    p.project = sqlite3_value_int64(args[2]);
    for (int i = 0; i < 4; ++i) p.counts[i] = sqlite3_value_int64(args[3 + i]);
    resultPacked(context, p);
}

// brimwell_larger(held, fresh): the reply held, with each count the larger of the two, so that
// a write never lowers what another one wrote. Held bytes that are no reply give way to the
// fresh ones.
void largerFunction(sqlite3_context* context, int, sqlite3_value** args) {
    Packed held, fresh;
    if (!unpack(sqlite3_value_blob(args[0]), sqlite3_value_bytes(args[0]), held)) {
        sqlite3_result_value(context, args[1]);
        return;
    }
    if (unpack(sqlite3_value_blob(args[1]), sqlite3_value_bytes(args[1]), fresh))
        for (int i = 0; i < 4; ++i) held.counts[i] = std::max(held.counts[i], fresh.counts[i]);
    resultPacked(context, held);
}

// Opens the history with the functions its statements use. One thread at a time uses a
// connection, so it goes without SQLite's locks of its own.
int openDatabase(const fs::path& path, int flags, sqlite3** db) {
    const int code = sqlite3_open_v2(path.c_str(), db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (code != SQLITE_OK) return code;
    constexpr int kind = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function_v2(*db, "brimwell_reply", 7, kind, nullptr, replyFunction, nullptr,
                               nullptr, nullptr);
    sqlite3_create_function_v2(*db, "brimwell_larger", 2, kind, nullptr, largerFunction, nullptr,
                               nullptr, nullptr);
    return SQLITE_OK;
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
        throw Failure{true, platform::translate("it isn't Brimwell's history")};
    if (pragma(db, "user_version") > Ledger::schemaVersion)
        throw Failure{true, platform::translate("it was written by a newer version of Brimwell")};
}

// What a file of each schema version holds, a reply a row, as its key and packed columns.
constexpr const char* kReadReplies[] = {
    nullptr,
    "SELECT key, brimwell_reply(date, model, project, input, output, cache_write, cache_read) "
    "FROM replies",
    "SELECT key, reply FROM replies",
};
static_assert(std::size(kReadReplies) == Ledger::schemaVersion + 1);

// The names of a table of ids and names (models, projects), by id.
template <class Name>
std::vector<Name> namesById(sqlite3* db, const char* sql) {
    std::vector<Name> names;
    sqlite3_stmt* s = nullptr;
    check(sqlite3_prepare_v2(db, sql, -1, &s, nullptr));
    int code;
    while ((code = sqlite3_step(s)) == SQLITE_ROW) {
        const int64_t id = sqlite3_column_int64(s, 0);
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
        // Ids count the names ever met, a few hundred at the most; others are damage.
        if (id < 0 || id > 1'000'000 || !text) continue;
        if (static_cast<size_t>(id) >= names.size()) names.resize(static_cast<size_t>(id) + 1);
        names[static_cast<size_t>(id)] = Name(text);
    }
    sqlite3_finalize(s);
    check(code);
    return names;
}

template <class Name>
Name nameOf(const std::vector<Name>& names, int64_t id) {
    return id >= 0 && static_cast<size_t>(id) < names.size() ? names[static_cast<size_t>(id)]
                                                             : Name();
}

// Reads the history of schema `version` (1 and on) into `contents`.
void loadAll(sqlite3* db, int64_t version, Ledger::Contents& contents) {
    const auto models = namesById<Model>(db, "SELECT id, name FROM models");
    const auto projects = namesById<Project>(db, "SELECT id, folder FROM projects");
    sqlite3_stmt* s = nullptr;
    check(sqlite3_prepare_v2(db, "SELECT count(*) FROM replies", -1, &s, nullptr));
    if (sqlite3_step(s) == SQLITE_ROW)
        contents.replies.reserve(static_cast<size_t>(sqlite3_column_int64(s, 0)));
    sqlite3_finalize(s);
    check(sqlite3_prepare_v2(db, kReadReplies[version], -1, &s, nullptr));
    int code;
    Packed p;
    while ((code = sqlite3_step(s)) == SQLITE_ROW) {
        // A row that is no reply (damage SQLite did not see) is passed over.
        if (!unpack(sqlite3_column_blob(s, 1), sqlite3_column_bytes(s, 1), p)) continue;
        contents.replies.push_back({keyOf(sqlite3_column_blob(s, 0), sqlite3_column_bytes(s, 0)),
                                    Rec(p.date, nameOf(models, p.model), p.counts[0], p.counts[1],
                                        p.counts[2], p.counts[3], nameOf(projects, p.project))});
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
            notice_ = notKept(failure.reason);
            return false;
        }
        try {
            setAside(failure.reason);
            return true;
        } catch (const Failure& again) {
            close();
            notice_ = notKept(again.reason);
            return false;
        }
    }
}

bool Ledger::start(Contents& contents) {
    close();
    std::error_code ec;
    fs::create_directories(path_.parent_path(), ec);
    const bool fresh = !fs::exists(path_, ec) || fs::file_size(path_, ec) == 0;
    const int code = openDatabase(path_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &db_);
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
    loadAll(db_, schemaVersion, contents);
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
    // TRANSLATORS: the first %s is why (such as "the file is damaged"), the second the name of
    // the file the history was moved to.
    notice_ = platform::fill(
        platform::translate("Your usage history couldn't be used (%s), so it was set aside as %s "
                            "and started again from Claude Code's logs and what Brimwell had "
                            "counted."),
        {reason, aside.filename().string()});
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
                          "INSERT INTO replies VALUES(?,?,?) ON CONFLICT(key) DO "
                          "UPDATE SET reply=brimwell_larger(reply,excluded.reply)");
            for (const Scanner::Reply* r : replies) {
                char key[12];
                std::memcpy(key, &r->key.low, 8);
                std::memcpy(key + 8, &r->key.high, 4);
                sqlite3_bind_blob(put.s, 1, key, sizeof key, SQLITE_TRANSIENT);
                put.bind(2, machineId_);
                const Packed p{r->rec.date,
                               modelId(r->rec.model),
                               projectId(r->rec.project),
                               {r->rec.input, r->rec.output, r->rec.cacheWrite, r->rec.cacheRead}};
                unsigned char packed[kPackedBytes];
                sqlite3_bind_blob(put.s, 3, packed, static_cast<int>(pack(p, packed)),
                                  SQLITE_TRANSIENT);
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
                // TRANSLATORS: %s is why, such as "the disk is full".
                notice_ = platform::fill(
                    platform::translate("Your usage history couldn't be saved (%s); Brimwell "
                                        "keeps counting and tries again at its next scan."),
                    {failure.reason});
            return Written::failed;
        }
        try {
            setAside(failure.reason);
            return Written::setAside;
        } catch (const Failure& again) {
            close();
            notice_ = notKept(again.reason);
            return Written::failed;
        }
    }
}

Ledger::Contents Ledger::read(const std::filesystem::path& path) {
    Contents contents;
    sqlite3* db = nullptr;
    std::error_code ec;
    if (fs::exists(path, ec) && openDatabase(path, SQLITE_OPEN_READONLY, &db) == SQLITE_OK) {
        sqlite3_busy_timeout(db, kBusyMs);
        try {
            checkSchema(db, false);
            exec(db, "BEGIN");
            // A file of an older schema (the tray brings it up to date when it next starts) is
            // read as it is.
            if (const int64_t version = pragma(db, "user_version"); version > 0)
                loadAll(db, version, contents);
            exec(db, "COMMIT");
        } catch (const Failure&) {
            contents = {};
        }
    }
    sqlite3_close_v2(db);
    return contents;
}

}  // namespace brimwell::usage
