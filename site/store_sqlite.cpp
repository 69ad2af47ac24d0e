/*
 * Keeps the site's score list, used form tokens and signing keys in one SQLite file, opened in WAL
 * mode or, when the directory cannot be written, read-only as immutable. The constructor brings
 * the schema up to date and then prepares each long-lived statement once. Each public method takes
 * mutex_ and borrows one of those statements through Use, so one thread at a time uses the shared
 * connection. Multi-step writes run inside BEGIN IMMEDIATE and roll back on any exception, check
 * turns SQLite failures into StoreUnavailable, StoreNotWritable or runtime_error, and a separate
 * thread polls its own connection for changes.
 */
#include "store.h"

#include <sqlite3.h>

#include <atomic>
#include <cstdio>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

namespace qex::site {

namespace {

// Write failures that mean "the disk cannot take this now", as opposed to a bug.
bool isNotWritable(int code)
{
    // Extended result codes are on for every connection opened here, so the low byte is masked off
    // to get the primary code: SQLITE_IOERR_WRITE, for instance, counts as SQLITE_IOERR.
    switch (code & 0xFF) {
    case SQLITE_FULL:
    case SQLITE_READONLY:
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
        return true;
    default:
        return false;
    }
}

// Owns one prepared statement for its whole life; copying is deleted so no two owners finalize the
// same handle.
class Statement {
public:
    Statement(sqlite3 *db, const char *sql)
    {
        // Length -1 reads sql up to its terminating NUL; the persistent flag marks the statement
        // as one that is kept and reused.
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("SQLite: cannot prepare: ") + sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    sqlite3_stmt *get() const { return stmt_; }

private:
    sqlite3_stmt *stmt_ = nullptr;
};

// Resets a statement however its use ends.
struct Use {
    explicit Use(const Statement &s) : stmt(s.get()) {}
    ~Use()
    {
        // Resetting lets the statement be stepped again from the start, and clearing the bindings
        // turns every parameter back to NULL. setHidden relies on that: a filter field it leaves
        // unbound must read as NULL for its ?n IS NULL test to pass.
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
    sqlite3_stmt *stmt;
};

class SqliteStore final : public Store {
public:
    explicit SqliteStore(const std::string &dataDir)
    {
        // Creates the directory if it is absent, so the open below can make a new file.
        std::filesystem::create_directories(dataDir);
        path_ = (std::filesystem::path(dataDir) / "scores.sqlite3").string();
        // Opening read-write and switching to WAL both write to the directory; if either fails,
        // for example on a read-only directory, control falls through to the immutable open.
        try {
            db_ = open(path_);
            exec("PRAGMA journal_mode=WAL");
        } catch (const std::exception &) {
            // A read-only data directory: serve the list as it stands; listings get a clear
            // "cannot take new entries" page instead of a site that does not start.
            if (db_)
                sqlite3_close_v2(db_);
            db_ = openImmutable(path_);
        }
        // Every commit reaches the disk before the player is told it is listed: with NORMAL,
        // WAL commits wait for the next checkpoint and a disk error or power cut loses them.
        exec("PRAGMA synchronous=FULL");
        // SQLite enforces foreign keys per connection, so this is set on every open.
        exec("PRAGMA foreign_keys=ON");
        // Migration runs before any statement is prepared, because preparing one that names a
        // table not yet created would throw.
        migrate();
        // The row is inserted only while expires lies in the future, so an expired token yields no
        // change rather than an error; addEntry tells the two apart through sqlite3_changes.
        insertToken_ = std::make_unique<Statement>(db_,
            "INSERT INTO used_tokens (token_id, expires) SELECT ?1, ?2 WHERE ?2 > CAST(strftime('%s', 'now') AS INTEGER)");
        insertEntry_ = std::make_unique<Statement>(db_, "INSERT INTO entries (name, streak) VALUES (?1, ?2) RETURNING id");
        // Entries with the same streak are ordered by the lower id first.
        top_ = std::make_unique<Statement>(db_,
            "SELECT id, name, streak, listed_at, hidden FROM entries WHERE hidden = 0 "
            "ORDER BY streak DESC, id ASC LIMIT ?1");
        all_ = std::make_unique<Statement>(db_,
            "SELECT id, name, streak, listed_at, hidden FROM entries ORDER BY streak DESC, id ASC");
        // coalesce makes an empty table report 0.
        highest_ = std::make_unique<Statement>(db_, "SELECT coalesce(max(id), 0) FROM entries");
        hide_ = std::make_unique<Statement>(db_, "UPDATE entries SET hidden = 1 WHERE id = ?1");
        const char *filter = " WHERE (?2 IS NULL OR id >= ?2) AND (?3 IS NULL OR id <= ?3)"
                             " AND (?4 IS NULL OR listed_at >= ?4) AND (?5 IS NULL OR listed_at < ?5)"
                             " AND (?6 IS NULL OR name = ?6)";
        // ?1 is not part of the count's filter; naming it keeps the parameter layout of both
        // statements the same, so one bind lambda in setHidden fills either. It is always bound to
        // 0 or 1, so the term always holds.
        countMatching_ = std::make_unique<Statement>(db_, (std::string("SELECT count(*) FROM entries") + filter
                                                           + " AND ?1 = ?1").c_str());
        // The hidden <> ?1 term leaves out rows already in the wanted state, so the change count
        // counts only rows that actually flip.
        setHidden_ = std::make_unique<Statement>(db_, (std::string("UPDATE entries SET hidden = ?1") + filter
                                                       + " AND hidden <> ?1").c_str());
        forget_ = std::make_unique<Statement>(db_,
            "DELETE FROM used_tokens WHERE expires <= CAST(strftime('%s', 'now') AS INTEGER)");
        // Only retired keys are deleted; the current key stays whatever its retire_after says.
        forgetKeys_ = std::make_unique<Statement>(db_,
            "DELETE FROM signing_keys WHERE current = 0 AND retire_after < CAST(strftime('%s', 'now') AS INTEGER)");
        keys_ = std::make_unique<Statement>(db_,
            "SELECT id, secret, current, legacy, coalesce(retire_after, 0) FROM signing_keys ORDER BY id");
        health_ = std::make_unique<Statement>(db_, "SELECT 1");
        // IMMEDIATE takes the write lock at BEGIN, so a competing writer is met, and waited for up
        // to the busy timeout, before any work is done rather than part-way through.
        begin_ = std::make_unique<Statement>(db_, "BEGIN IMMEDIATE");
        commit_ = std::make_unique<Statement>(db_, "COMMIT");
        rollback_ = std::make_unique<Statement>(db_, "ROLLBACK");
    }

    ~SqliteStore() override
    {
        // The watcher thread is joined first, because it reads path_ and runs until told to stop.
        stopWatching();
        // Each statement is finalized before the connection closes; otherwise sqlite3_close_v2
        // would only mark the connection to be closed once they were.
        insertToken_.reset();
        insertEntry_.reset();
        top_.reset();
        all_.reset();
        highest_.reset();
        hide_.reset();
        countMatching_.reset();
        setHidden_.reset();
        forget_.reset();
        forgetKeys_.reset();
        keys_.reset();
        health_.reset();
        begin_.reset();
        commit_.reset();
        rollback_.reset();
        sqlite3_close_v2(db_);
    }

    Listing addEntry(const std::string &tokenId, std::int64_t expires, const std::string &name, int streak) override
    {
        std::lock_guard lock(mutex_);
        // The token and the entry are written in one transaction, so a token is spent only when
        // its entry is listed as well.
        step(*begin_, true);
        try {
            {
                Use use(*insertToken_);
                sqlite3_bind_text(use.stmt, 1, tokenId.data(), int(tokenId.size()), SQLITE_TRANSIENT);
                sqlite3_bind_int64(use.stmt, 2, expires);
                const int rc = sqlite3_step(use.stmt);
                // A constraint failure on the token insert is taken to mean the token is on record
                // already.
                if ((rc & 0xFF) == SQLITE_CONSTRAINT) {
                    rollback();
                    return {ListingResult::TokenUsed, 0};
                }
                check(rc, SQLITE_DONE, true);
                // No row and no error means the WHERE rejected the insert because expires was not
                // after now; an expires equal to the current second is one such case.
                if (sqlite3_changes(db_) == 0) {
                    rollback();
                    return {ListingResult::Expired, 0};
                }
            }
            Listing listing;
            {
                Use use(*insertEntry_);
                sqlite3_bind_text(use.stmt, 1, name.data(), int(name.size()), SQLITE_TRANSIENT);
                sqlite3_bind_int(use.stmt, 2, streak);
                check(sqlite3_step(use.stmt), SQLITE_ROW, true);
                listing.id = sqlite3_column_int64(use.stmt, 0);
                // RETURNING yields its row before the insert has finished; stepping on to DONE
                // completes the statement.
                check(sqlite3_step(use.stmt), SQLITE_DONE, true);
            }
            step(*commit_, true);
            return listing;
        } catch (...) {
            rollback();
            throw;
        }
    }

    std::vector<Entry> topEntries(int limit) override
    {
        std::lock_guard lock(mutex_);
        Use use(*top_);
        // To SQLite a negative LIMIT means no limit.
        sqlite3_bind_int(use.stmt, 1, limit);
        return rows(use.stmt);
    }

    std::int64_t highestId() override
    {
        std::lock_guard lock(mutex_);
        Use use(*highest_);
        check(sqlite3_step(use.stmt), SQLITE_ROW, false);
        return sqlite3_column_int64(use.stmt, 0);
    }

    std::vector<Entry> allEntries() override
    {
        std::lock_guard lock(mutex_);
        Use use(*all_);
        return rows(use.stmt);
    }

    bool hideEntry(std::int64_t id) override
    {
        std::lock_guard lock(mutex_);
        Use use(*hide_);
        sqlite3_bind_int64(use.stmt, 1, id);
        check(sqlite3_step(use.stmt), SQLITE_DONE, true);
        // sqlite3_changes counts the rows the UPDATE matched, so the result is true for any
        // existing id, hidden already or not, and false only for an unknown id.
        return sqlite3_changes(db_) > 0;
    }

    HideCount setHidden(const EntryFilter &filter, bool hidden) override
    {
        std::lock_guard lock(mutex_);
        const auto bind = [&](sqlite3_stmt *stmt) {
            sqlite3_bind_int(stmt, 1, hidden ? 1 : 0);
            if (filter.fromId)
                sqlite3_bind_int64(stmt, 2, *filter.fromId);
            if (filter.toId)
                sqlite3_bind_int64(stmt, 3, *filter.toId);
            if (filter.since)
                sqlite3_bind_text(stmt, 4, filter.since->data(), int(filter.since->size()), SQLITE_TRANSIENT);
            if (filter.until)
                sqlite3_bind_text(stmt, 5, filter.until->data(), int(filter.until->size()), SQLITE_TRANSIENT);
            if (filter.name)
                sqlite3_bind_text(stmt, 6, filter.name->data(), int(filter.name->size()), SQLITE_TRANSIENT);
        };
        // The count and the update share a transaction, so matched and changed describe the same
        // rows. With 5 matching entries of which 2 are already hidden, hiding them gives matched 5
        // and changed 3.
        step(*begin_, true);
        try {
            HideCount count;
            {
                Use use(*countMatching_);
                bind(use.stmt);
                check(sqlite3_step(use.stmt), SQLITE_ROW, false);
                count.matched = sqlite3_column_int(use.stmt, 0);
            }
            {
                Use use(*setHidden_);
                bind(use.stmt);
                check(sqlite3_step(use.stmt), SQLITE_DONE, true);
                count.changed = sqlite3_changes(db_);
            }
            step(*commit_, true);
            return count;
        } catch (...) {
            rollback();
            throw;
        }
    }

    bool healthy() override
    {
        std::lock_guard lock(mutex_);
        Use use(*health_);
        // Any other result, an error included, reports false instead of throwing.
        return sqlite3_step(use.stmt) == SQLITE_ROW;
    }

    // Another process (the operator's `hide`) changes the file behind our back: SQLite's
    // data_version tells, read on a second connection of our own every half second.
    void watch(std::function<void()> changed) override
    {
        // Any earlier watcher is stopped and joined first, so at most one runs at a time.
        stopWatching();
        stop_ = false;
        watcher_ = std::thread([this, changed = std::move(changed)] {
            sqlite3 *db = nullptr;
            try {
                // The watcher has its own connection and never takes mutex_. If that connection
                // cannot be opened, the thread ends and no change is ever reported.
                db = open(path_, true);
            } catch (...) {
                return;
            }
            sqlite3_stmt *stmt = nullptr;
            sqlite3_prepare_v2(db, "PRAGMA data_version", -1, &stmt, nullptr);
            // -1 means nothing has been read yet, so the first value read only sets the baseline
            // and triggers no callback.
            long long last = -1;
            std::unique_lock lock(watchMutex_);
            while (!stop_) {
                // watchMutex_ is held only around the stop_ check and the wait, not while the
                // database is queried or changed runs.
                lock.unlock();
                long long version = last;
                if (stmt && sqlite3_step(stmt) == SQLITE_ROW)
                    version = sqlite3_column_int64(stmt, 0);
                if (stmt)
                    sqlite3_reset(stmt);
                // data_version differs after any other connection has committed, and that includes
                // this store's own main connection as well as other processes.
                if (last != -1 && version != last)
                    changed();
                last = version;
                lock.lock();
                // The wait ends early when stopWatching sets stop_ and notifies.
                watchWake_.wait_for(lock, std::chrono::milliseconds(500), [this] { return stop_; });
            }
            sqlite3_finalize(stmt);
            sqlite3_close_v2(db);
        });
    }

    void stopWatching() override
    {
        {
            std::lock_guard lock(watchMutex_);
            // stop_ is set under watchMutex_, so the watcher cannot miss it between its check and
            // its wait.
            stop_ = true;
        }
        watchWake_.notify_all();
        if (watcher_.joinable())
            watcher_.join();
    }

    void forgetExpired() override
    {
        std::lock_guard lock(mutex_);
        // These are two separate statements, each committed on its own, so expired tokens are gone
        // even if the key purge then fails.
        step(*forget_, true);
        step(*forgetKeys_, true);
    }

    std::vector<StoredKey> signingKeys() override
    {
        std::lock_guard lock(mutex_);
        Use use(*keys_);
        std::vector<StoredKey> out;
        int rc;
        while ((rc = sqlite3_step(use.stmt)) == SQLITE_ROW) {
            StoredKey k;
            k.key.id = sqlite3_column_int64(use.stmt, 0);
            // A row whose secret does not parse is skipped rather than failing the whole list.
            const auto secret = secretFromHex(reinterpret_cast<const char *>(sqlite3_column_text(use.stmt, 1)));
            if (!secret)
                continue;
            k.key.secret = *secret;
            k.current = sqlite3_column_int(use.stmt, 2) != 0;
            k.legacy = sqlite3_column_int(use.stmt, 3) != 0;
            // A NULL retire_after reads as 0 through the coalesce.
            k.retireAfter = sqlite3_column_int64(use.stmt, 4);
            out.push_back(k);
        }
        check(rc, SQLITE_DONE, false);
        return out;
    }

    void ensureSigningKey(const std::optional<Secret> &legacy) override
    {
        std::lock_guard lock(mutex_);
        // All the inserts share one transaction, and each is OR IGNORE, so a row that a constraint
        // rejects is dropped instead of failing the others.
        step(*begin_, true);
        try {
            if (legacy) {
                // The current key when there is none yet; else kept beside it as long as any
                // form it signed may come back. Already there: nothing changes.
                const std::string hex = secretToHex(*legacy);
                run("INSERT OR IGNORE INTO signing_keys (secret, current, legacy) VALUES (?1, 1, 1)", hex);
                run("INSERT OR IGNORE INTO signing_keys (secret, current, legacy, retire_after) "
                    "VALUES (?1, 0, 1, CAST(strftime('%s', 'now') AS INTEGER) + ?2)",
                    hex, kKeyKeptSeconds);
            }
            run("INSERT OR IGNORE INTO signing_keys (secret, current) VALUES (?1, 1)", freshSecret());
            step(*commit_, true);
        } catch (...) {
            rollback();
            throw;
        }
    }

    std::int64_t rotateSigningKey() override
    {
        std::lock_guard lock(mutex_);
        step(*begin_, true);
        try {
            // The UPDATE uses only ?2; run binds ?1 regardless, here to an empty string that no
            // term reads.
            run("UPDATE signing_keys SET current = 0, retire_after = CAST(strftime('%s', 'now') AS INTEGER) + ?2 "
                "WHERE current = 1",
                std::string(), kKeyKeptSeconds);
            run("INSERT INTO signing_keys (secret, current) VALUES (?1, 1)", freshSecret());
            // This is the id of the key just inserted, read before the purge below runs.
            const std::int64_t id = sqlite3_last_insert_rowid(db_);
            // The purge removes keys retired earlier whose keeping time has run out; the key just
            // retired has a retire_after in the future and stays.
            step(*forgetKeys_, true);
            step(*commit_, true);
            return id;
        } catch (...) {
            rollback();
            throw;
        }
    }

private:
    // Nobody can write to a read-only directory, so the file may be opened as immutable: the
    // only way to open a WAL database whose -shm file cannot be created.
    static sqlite3 *openImmutable(const std::string &path)
    {
        // The path becomes a file: URI. Any %, ? or # is percent-escaped so it is not read as an
        // escape, a query or a fragment; for example, a/b?c becomes file:a/b%3Fc.
        std::string uri = "file:";
        for (const char c : path) {
            if (c == '%' || c == '?' || c == '#') {
                char esc[4];
                std::snprintf(esc, sizeof esc, "%%%02X", static_cast<unsigned char>(c));
                uri += esc;
            } else {
                uri += c;
            }
        }
        // With mode=ro and immutable=1, SQLite treats the file as unchanging, so it takes no locks
        // and needs no -shm file.
        uri += "?mode=ro&immutable=1";
        sqlite3 *db = nullptr;
        const int rc = sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            const std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
            sqlite3_close_v2(db);
            throw StoreUnavailable("SQLite: cannot open " + path + ": " + message);
        }
        sqlite3_extended_result_codes(db, 1);
        return db;
    }

    static sqlite3 *open(const std::string &path, bool readOnly = false)
    {
        sqlite3 *db = nullptr;
        // NOMUTEX drops SQLite's own per-connection locking; mutex_ serializes use of db_, and the
        // watcher's connection is used only by its own thread.
        const int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) | SQLITE_OPEN_NOMUTEX;
        const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
        if (rc != SQLITE_OK) {
            const std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
            sqlite3_close_v2(db);
            throw StoreUnavailable("SQLite: cannot open " + path + ": " + message);
        }
        // A locked database is retried for kStoreWait's count before SQLITE_BUSY comes back, which
        // check turns into StoreUnavailable.
        sqlite3_busy_timeout(db, int(kStoreWait.count()));
        sqlite3_extended_result_codes(db, 1);
        return db;
    }

    void exec(const char *sql)
    {
        char *error = nullptr;
        const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &error);
        if (rc != SQLITE_OK) {
            const std::string message = error ? error : sqlite3_errstr(rc);
            sqlite3_free(error);
            // Unlike check, exec turns any not-writable code into StoreNotWritable, and it gives
            // BUSY no case of its own.
            if (isNotWritable(rc))
                throw StoreNotWritable("SQLite: " + message);
            throw std::runtime_error("SQLite: " + message);
        }
    }

    void migrate()
    {
        // Up to date already: nothing to write, which also lets a read-only file serve.
        {
            Statement s(db_, "SELECT count(*) FROM sqlite_master WHERE name = 'schema_migrations'");
            if (sqlite3_step(s.get()) == SQLITE_ROW && sqlite3_column_int(s.get(), 0) == 1) {
                Statement v(db_, "SELECT coalesce(max(version), 0) FROM schema_migrations");
                if (sqlite3_step(v.get()) == SQLITE_ROW
                    && sqlite3_column_int(v.get(), 0) >= migrations("sqlite").back().version)
                    return;
            }
        }
        // The table is created before BEGIN, so the version read inside the transaction always has
        // a table to read.
        exec("CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY)");
        // The version is read again under the write lock, so when two processes migrate at once,
        // the second sees the first one's work and skips it.
        exec("BEGIN IMMEDIATE");
        try {
            int current = 0;
            {
                Statement s(db_, "SELECT coalesce(max(version), 0) FROM schema_migrations");
                if (sqlite3_step(s.get()) == SQLITE_ROW)
                    current = sqlite3_column_int(s.get(), 0);
            }
            // Migrations run in list order and each is recorded as it is applied: with current at
            // 2 and versions 1 to 4, only 3 and 4 run.
            for (const Migration &m : migrations("sqlite")) {
                if (m.version <= current)
                    continue;
                exec(m.sql);
                Statement s(db_, "INSERT INTO schema_migrations (version) VALUES (?1)");
                sqlite3_bind_int(s.get(), 1, m.version);
                check(sqlite3_step(s.get()), SQLITE_DONE, true);
            }
            exec("COMMIT");
        } catch (...) {
            // A raw exec is used because the cached rollback_ has not been prepared yet while the
            // constructor is still running.
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

    static std::string freshSecret()
    {
        // Fills a zeroed Secret with random bytes and returns them as the hex text that the secret
        // column holds.
        Secret secret{};
        randomBytes(secret.data(), secret.size());
        return secretToHex(secret);
    }

    // A statement run once, with a text for ?1 and a number for ?2 (either may go unused).
    void run(const char *sql, const std::string &text, std::int64_t number = 0)
    {
        // The statement is prepared fresh on each call rather than cached, and it is finalized
        // when s goes out of scope.
        Statement s(db_, sql);
        sqlite3_bind_text(s.get(), 1, text.data(), int(text.size()), SQLITE_TRANSIENT);
        // ?2 is bound only when the statement has a second parameter, while ?1 is always bound.
        if (sqlite3_bind_parameter_count(s.get()) >= 2)
            sqlite3_bind_int64(s.get(), 2, number);
        check(sqlite3_step(s.get()), SQLITE_DONE, true);
    }

    // For statements that return no rows: any result other than DONE throws.
    void step(const Statement &s, bool writing)
    {
        Use use(s);
        check(sqlite3_step(use.stmt), SQLITE_DONE, writing);
    }

    void rollback()
    {
        // Rolls back only when a transaction is open, because SQLite may already have rolled back
        // on its own after some errors, and the step's result is ignored.
        if (!sqlite3_get_autocommit(db_)) {
            Use use(*rollback_);
            sqlite3_step(use.stmt);
        }
    }

    void check(int rc, int expected, bool writing)
    {
        if (rc == expected)
            return;
        const std::string message = std::string("SQLite: ") + sqlite3_errmsg(db_);
        // BUSY or LOCKED means another writer held the lock past the busy timeout, and it is
        // reported as StoreUnavailable for reads and writes alike.
        if ((rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED)
            throw StoreUnavailable(message);
        // A full disk or a read-only file counts as not writable only on the writing path; on a
        // read it falls through to runtime_error.
        if (writing && isNotWritable(rc))
            throw StoreNotWritable(message);
        throw std::runtime_error(message);
    }

    std::vector<Entry> rows(sqlite3_stmt *stmt)
    {
        std::vector<Entry> out;
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            Entry e;
            e.id = sqlite3_column_int64(stmt, 0);
            e.name = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1));
            e.streak = sqlite3_column_int(stmt, 2);
            e.listedAt = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 3));
            e.hidden = sqlite3_column_int(stmt, 4) != 0;
            out.push_back(std::move(e));
        }
        check(rc, SQLITE_DONE, false);
        return out;
    }

    std::string path_;
    sqlite3 *db_ = nullptr;
    std::mutex mutex_;
    // All of these are prepared in the constructor and finalized in the destructor before db_
    // closes.
    std::unique_ptr<Statement> insertToken_, insertEntry_, top_, all_, highest_, hide_, countMatching_, setHidden_, forget_,
        forgetKeys_, keys_, health_, begin_, commit_, rollback_;

    std::thread watcher_;
    std::mutex watchMutex_;
    std::condition_variable watchWake_;
    // Guarded by watchMutex_; stopWatching sets it and watch clears it before starting a thread.
    bool stop_ = false;
};

} // namespace

std::unique_ptr<Store> openSqliteStore(const std::string &dataDir)
{
    return std::make_unique<SqliteStore>(dataDir);
}

} // namespace qex::site
