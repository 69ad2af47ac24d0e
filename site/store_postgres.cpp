/*
 * Keeps the list in PostgreSQL through libpq. Each Store call borrows a pooled connection through
 * a Lease and runs prepared statements on it. check() turns a failed result into StoreUnavailable,
 * StoreNotWritable or a plain runtime_error, and the Lease then gives the connection back or drops
 * it. The first connection to succeed runs the migrations, once per process, and every new
 * connection prepares the same statements. Writes call pg_notify on the qex_entries channel inside
 * their transaction, and the thread started by watch() turns those notifications, and any
 * reconnection, into calls of the changed callback.
 */
#include "store.h"

#include <libpq-fe.h>

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace qex::site {

namespace {

// The operator's filter: a bound left NULL does not apply.
#define QEX_ENTRY_FILTER                                                                                      \
    " WHERE ($2::bigint IS NULL OR id >= $2::bigint) AND ($3::bigint IS NULL OR id <= $3::bigint)"            \
    " AND ($4::timestamp IS NULL OR listed_at >= $4::timestamp)"                                              \
    " AND ($5::timestamp IS NULL OR listed_at < $5::timestamp) AND ($6::text IS NULL OR name = $6::text)"

constexpr const char *kChannel = "qex_entries";
// Cap on open_, which counts connections that are idle, lent out or being opened; a caller beyond
// it waits in acquire() for up to kStoreWait.
constexpr std::size_t kMaxConnections = 8;

// A result that clears itself.
struct Result {
    // Owns the PGresult and clears it when it goes out of scope, so every early return or throw
    // frees it; copying is deleted so it is cleared only once.
    explicit Result(PGresult *r) : r(r) {}
    ~Result() { PQclear(r); }
    Result(const Result &) = delete;
    Result &operator=(const Result &) = delete;
    PGresult *r;
    ExecStatusType status() const { return PQresultStatus(r); }
    // The SQLSTATE of a failed result, or an empty string when libpq gives none, which check()
    // treats as a lost connection.
    std::string state() const
    {
        const char *s = PQresultErrorField(r, PG_DIAG_SQLSTATE);
        return s ? s : "";
    }
};

// The password never travels on a command line: libpq reads it from a password file, which
// is $PGPASSFILE or ~/.pgpass, or, under systemd, the credential `pgpass` (LoadCredential=).
std::string credentialPassFile()
{
    // An empty result means no passfile key is passed: there is no credentials directory,
    // PGPASSFILE is already set for libpq to read, or the credential file cannot be read.
    const char *dir = std::getenv("CREDENTIALS_DIRECTORY");
    if (!dir || !*dir || std::getenv("PGPASSFILE"))
        return {};
    const std::string path = std::string(dir) + "/pgpass";
    return ::access(path.c_str(), R_OK) == 0 ? path : std::string();
}

PGconn *connect(const std::string &uri)
{
    // Short timeouts everywhere, so that a database that went away gives an error page at
    // once instead of a request that hangs.
    static const std::string passFile = credentialPassFile();
    // A null key ends the list, so without a credential file the null in place of passfile cuts
    // the keys off after options, and its value is never read.
    const char *keys[] = {"dbname", "connect_timeout", "application_name", "keepalives_idle", "keepalives_interval",
                          "keepalives_count", "tcp_user_timeout", "options", passFile.empty() ? nullptr : "passfile",
                          nullptr};
    // With kStoreWait at 2000 ms this gives statement_timeout=4000 and lock_timeout=2000, sent as
    // server options for every session on this connection.
    const std::string timeouts = "-c statement_timeout=" + std::to_string(2 * kStoreWait.count())
        + " -c lock_timeout=" + std::to_string(kStoreWait.count());
    // tcp_user_timeout: data the database has not acknowledged within a second means the path
    // to it is gone (a link down, a machine cut off); a slow query is acknowledged at once.
    const char *values[] = {uri.c_str(), "3", "qex-hangman-site", "5", "2", "2", "1000", timeouts.c_str(),
                            passFile.c_str(), nullptr};
    // connect_timeout is 3 s, and keepalives probe after 5 s idle, every 2 s, giving up after 2
    // misses, so a silent peer is noticed after about 9 s. expand_dbname 1 lets the URI given as
    // dbname be read as a full connection string.
    PGconn *conn = PQconnectdbParams(keys, values, 1);
    if (conn)
        PQsetNoticeProcessor(conn, [](void *, const char *) {}, nullptr); // "already exists, skipping"
    // PQstatus gives CONNECTION_BAD for a null connection, so a failed allocation also lands here;
    // trailing newlines and spaces are cut from libpq's message before it is thrown.
    if (PQstatus(conn) != CONNECTION_OK) {
        std::string message = conn ? PQerrorMessage(conn) : "out of memory";
        while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
            message.pop_back();
        PQfinish(conn);
        throw StoreUnavailable("PostgreSQL: " + message);
    }
    return conn;
}

class PostgresStore final : public Store {
public:
    // Connects on first use, so that the site starts (and answers 503) while the database is down.
    explicit PostgresStore(std::string uri) : uri_(std::move(uri)) {}

    // Stops and joins the listener thread first, then closes the connections left idle in the
    // pool.
    ~PostgresStore() override
    {
        stopWatching();
        for (PGconn *c : idle_)
            PQfinish(c);
    }

    // The token insert, its check and the entry insert share one transaction, so a token is
    // recorded as used only together with its entry; PostgreSQL delivers the notification only
    // when that transaction commits.
    Listing addEntry(const std::string &tokenId, std::int64_t expires, const std::string &name, int streak) override
    {
        Lease lease(*this);
        PGconn *c = lease.conn;
        return transaction(lease, [&]() -> Listing {
            const std::string expiresText = std::to_string(expires);
            const char *tokenParams[] = {tokenId.c_str(), expiresText.c_str()};
            Result used(PQexecPrepared(c, "insert_token", 2, tokenParams, nullptr, nullptr, 0));
            check(lease, used, PGRES_TUPLES_OK, true);
            // Zero rows back means either the WHERE refused an expiry not later than the
            // database's now(), or ON CONFLICT met an id already recorded.
            if (PQntuples(used.r) == 0) {
                // Not recorded: expired by the database's clock, or else used before.
                Result live(PQexecPrepared(c, "token_live", 2, tokenParams, nullptr, nullptr, 0));
                check(lease, live, PGRES_TUPLES_OK, true);
                // token_live is true while the expiry is still ahead, which with the insert
                // refused can only mean the id was used. E.g. expires 100 with now() at 150 gives
                // false, hence Expired.
                const bool wasUsed = PQgetvalue(live.r, 0, 0)[0] == 't';
                // Rolling back here leaves the transaction idle, so transaction() skips its
                // COMMIT.
                exec(lease, "ROLLBACK");
                return {wasUsed ? ListingResult::TokenUsed : ListingResult::Expired, 0};
            }
            const std::string streakText = std::to_string(streak);
            const char *entryParams[] = {name.c_str(), streakText.c_str()};
            Result entry(PQexecPrepared(c, "insert_entry", 2, entryParams, nullptr, nullptr, 0));
            check(lease, entry, PGRES_TUPLES_OK, true);
            Listing listing;
            listing.id = std::stoll(PQgetvalue(entry.r, 0, 0));
            const std::string idText = std::to_string(listing.id);
            const char *notifyParams[] = {idText.c_str()};
            // The new id is the payload; the listener thread ignores payloads and reacts to any
            // notification.
            Result notified(PQexecPrepared(c, "notify", 1, notifyParams, nullptr, nullptr, 0));
            check(lease, notified, PGRES_TUPLES_OK, true);
            return listing;
        });
    }

    // Hidden entries are left out, and ORDER BY streak DESC, id ASC sends ties to the lower,
    // earlier id; it is a read, so check is called with writing false.
    std::vector<Entry> topEntries(int limit) override
    {
        Lease lease(*this);
        const std::string limitText = std::to_string(limit);
        const char *params[] = {limitText.c_str()};
        Result r(PQexecPrepared(lease.conn, "top", 1, params, nullptr, nullptr, 0));
        check(lease, r, PGRES_TUPLES_OK, false);
        return rows(r);
    }

    std::int64_t highestId() override
    {
        Lease lease(*this);
        Result r(PQexecPrepared(lease.conn, "highest", 0, nullptr, nullptr, nullptr, 0));
        check(lease, r, PGRES_TUPLES_OK, false);
        // coalesce makes an empty table give 0 instead of NULL, so stoll gets a number.
        return std::stoll(PQgetvalue(r.r, 0, 0));
    }

    std::vector<Entry> allEntries() override
    {
        Lease lease(*this);
        Result r(PQexecPrepared(lease.conn, "all", 0, nullptr, nullptr, nullptr, 0));
        check(lease, r, PGRES_TUPLES_OK, false);
        return rows(r);
    }

    // Runs BEGIN and COMMIT itself, not through transaction(): if a step throws, the connection is
    // left inside the transaction and release() closes it instead of pooling it, which discards
    // the work.
    bool hideEntry(std::int64_t id) override
    {
        Lease lease(*this);
        const std::string idText = std::to_string(id);
        const char *params[] = {idText.c_str()};
        exec(lease, "BEGIN");
        Result r(PQexecPrepared(lease.conn, "hide", 1, params, nullptr, nullptr, 0));
        check(lease, r, PGRES_COMMAND_OK, true);
        // PQcmdTuples is the count of rows the UPDATE touched; an entry already hidden still
        // counts, so only a missing id gives false. The notification goes out either way.
        const bool found = std::strcmp(PQcmdTuples(r.r), "0") != 0;
        Result n(PQexecPrepared(lease.conn, "notify", 1, params, nullptr, nullptr, 0));
        check(lease, n, PGRES_TUPLES_OK, true);
        exec(lease, "COMMIT");
        return found;
    }

    HideCount setHidden(const EntryFilter &filter, bool hidden) override
    {
        Lease lease(*this);
        // from and to must outlive params, which points into them. An absent bound is sent as a
        // null pointer, meaning SQL NULL, and the filter then skips it: fromId 10 alone gives $2
        // '10', $3 to $6 NULL, so every entry with id >= 10.
        const std::string from = filter.fromId ? std::to_string(*filter.fromId) : "";
        const std::string to = filter.toId ? std::to_string(*filter.toId) : "";
        const char *params[] = {hidden ? "true" : "false", filter.fromId ? from.c_str() : nullptr,
                                filter.toId ? to.c_str() : nullptr, filter.since ? filter.since->c_str() : nullptr,
                                filter.until ? filter.until->c_str() : nullptr, filter.name ? filter.name->c_str() : nullptr};
        // Counting and updating in one transaction keeps matched and changed consistent.
        // set_hidden adds hidden <> $1, so hiding 5 matched entries of which 2 were already hidden
        // gives matched 5, changed 3.
        return transaction(lease, [&]() -> HideCount {
            HideCount count;
            Result matched(PQexecPrepared(lease.conn, "count_matching", 6, params, nullptr, nullptr, 0));
            check(lease, matched, PGRES_TUPLES_OK, false);
            count.matched = std::stoi(PQgetvalue(matched.r, 0, 0));
            Result r(PQexecPrepared(lease.conn, "set_hidden", 6, params, nullptr, nullptr, 0));
            check(lease, r, PGRES_COMMAND_OK, true);
            count.changed = std::stoi(PQcmdTuples(r.r));
            const char *notifyParams[] = {"hide"};
            Result n(PQexecPrepared(lease.conn, "notify", 1, notifyParams, nullptr, nullptr, 0));
            check(lease, n, PGRES_TUPLES_OK, true);
            return count;
        });
    }

    // Any failure, including no free connection within kStoreWait, is reported as false instead of
    // thrown.
    bool healthy() override
    {
        try {
            Lease lease(*this);
            Result r(PQexecPrepared(lease.conn, "health", 0, nullptr, nullptr, nullptr, 0));
            check(lease, r, PGRES_TUPLES_OK, false);
            return true;
        } catch (const std::exception &) {
            return false;
        }
    }

    // LISTEN on a connection of its own; after a lost connection it reconnects and reports a
    // change, since notifications sent meanwhile are lost.
    void watch(std::function<void()> changed) override
    {
        // A second watch replaces the first: the old thread is stopped and joined before stop_ is
        // cleared for the new one.
        stopWatching();
        stop_ = false;
        listener_ = std::thread([this, changed = std::move(changed)] {
            PGconn *conn = nullptr;
            while (!stop_) {
                if (!conn) {
                    try {
                        conn = connect(uri_);
                        Result r(PQexec(conn, "LISTEN qex_entries"));
                        if (r.status() != PGRES_COMMAND_OK) {
                            PQfinish(conn);
                            conn = nullptr;
                        } else {
                            // Called after each successful LISTEN, the first included, because
                            // notifications sent while nothing listened are lost.
                            changed();
                        }
                    } catch (const StoreUnavailable &) {
                        conn = nullptr;
                    }
                    // Waits 500 ms before the next attempt, cut short when stopWatching sets
                    // stop_.
                    if (!conn) {
                        std::unique_lock lock(watchMutex_);
                        watchWake_.wait_for(lock, std::chrono::milliseconds(500), [this] { return stop_.load(); });
                        continue;
                    }
                }
                // The 200 ms poll bounds how long the loop takes to see stop_; its result is not
                // needed, since PQconsumeInput reads whatever has arrived.
                pollfd pfd{PQsocket(conn), POLLIN, 0};
                ::poll(&pfd, 1, 200);
                bool seen = false;
                // A failed read or a dropped connection discards it; the next pass reconnects and
                // reports a change.
                if (!PQconsumeInput(conn) || PQstatus(conn) != CONNECTION_OK) {
                    PQfinish(conn);
                    conn = nullptr;
                    continue;
                }
                // Every queued notification is freed and the batch gives one callback, so a burst
                // of writes causes a single call.
                while (PGnotify *n = PQnotifies(conn)) {
                    seen = true;
                    PQfreemem(n);
                }
                if (seen)
                    changed();
            }
            if (conn)
                PQfinish(conn);
        });
    }

    void stopWatching() override
    {
        // notify_all wakes a listener waiting between reconnects; one inside poll sees stop_
        // within 200 ms. With no thread running, only stop_ is set.
        stop_ = true;
        watchWake_.notify_all();
        if (listener_.joinable())
            listener_.join();
    }

    // Each DELETE commits on its own: used tokens go once expires <= now(), keys only when not
    // current and retire_after < now().
    void forgetExpired() override
    {
        Lease lease(*this);
        Result r(PQexecPrepared(lease.conn, "forget", 0, nullptr, nullptr, nullptr, 0));
        check(lease, r, PGRES_COMMAND_OK, true);
        Result k(PQexecPrepared(lease.conn, "forget_keys", 0, nullptr, nullptr, nullptr, 0));
        check(lease, k, PGRES_COMMAND_OK, true);
    }

    std::vector<StoredKey> signingKeys() override
    {
        Lease lease(*this);
        Result r(PQexecPrepared(lease.conn, "keys", 0, nullptr, nullptr, nullptr, 0));
        check(lease, r, PGRES_TUPLES_OK, false);
        std::vector<StoredKey> out;
        for (int i = 0; i < PQntuples(r.r); ++i) {
            // Rows whose stored secret does not decode from hex are skipped instead of failing the
            // whole list; a NULL retire_after arrives as 0 through coalesce.
            const auto secret = secretFromHex(PQgetvalue(r.r, i, 1));
            if (!secret)
                continue;
            StoredKey k;
            k.key.id = std::stoll(PQgetvalue(r.r, i, 0));
            k.key.secret = *secret;
            k.current = PQgetvalue(r.r, i, 2)[0] == 't';
            k.legacy = PQgetvalue(r.r, i, 3)[0] == 't';
            k.retireAfter = std::stoll(PQgetvalue(r.r, i, 4));
            out.push_back(k);
        }
        return out;
    }

    // Each INSERT stands alone: the unique indexes decide who wins a race, and the losers'
    // inserts do nothing.
    void ensureSigningKey(const std::optional<Secret> &legacy) override
    {
        Lease lease(*this);
        const std::string kept = std::to_string(kKeyKeptSeconds);
        // With a legacy secret, the first insert makes it the current key when none exists yet,
        // otherwise the second keeps it as a non-current legacy key retired kKeyKeptSeconds from
        // now. The last insert adds a fresh current key only where none is there.
        if (legacy) {
            const std::string hex = secretToHex(*legacy);
            run(lease, "INSERT INTO signing_keys (secret, current, legacy) VALUES ($1, TRUE, TRUE) ON CONFLICT DO NOTHING",
                {hex});
            run(lease,
                "INSERT INTO signing_keys (secret, current, legacy, retire_after) "
                "VALUES ($1, FALSE, TRUE, extract(epoch FROM now())::bigint + $2::bigint) ON CONFLICT DO NOTHING",
                {hex, kept});
        }
        run(lease, "INSERT INTO signing_keys (secret, current) VALUES ($1, TRUE) ON CONFLICT DO NOTHING",
            {freshSecret()});
    }

    std::int64_t rotateSigningKey() override
    {
        Lease lease(*this);
        return transaction(lease, [&]() -> std::int64_t {
            // Two operators rotating at once make two keys one after the other, not an error.
            run(lease, "SELECT pg_advisory_xact_lock(7291047)", {});
            // Demoting every current key before inserting leaves the new one the only current key;
            // the old one keeps checking tokens until now plus kTokenLifetime plus 300 s.
            run(lease,
                "UPDATE signing_keys SET current = FALSE, retire_after = extract(epoch FROM now())::bigint + $1::bigint "
                "WHERE current",
                {std::to_string(kKeyKeptSeconds)});
            const std::string secret = freshSecret();
            const char *params[] = {secret.c_str()};
            Result r(PQexecParams(lease.conn, "INSERT INTO signing_keys (secret, current) VALUES ($1, TRUE) RETURNING id",
                                  1, nullptr, params, nullptr, nullptr, 0));
            check(lease, r, PGRES_TUPLES_OK, true);
            const std::int64_t id = std::stoll(PQgetvalue(r.r, 0, 0));
            // Keys whose retire_after has passed are deleted in the same transaction.
            Result k(PQexecPrepared(lease.conn, "forget_keys", 0, nullptr, nullptr, nullptr, 0));
            check(lease, k, PGRES_COMMAND_OK, true);
            return id;
        });
    }

private:
    // A connection borrowed from the pool; given back when healthy, dropped when broken.
    struct Lease {
        // Acquiring in the constructor and releasing in the destructor returns the connection on
        // every way out of a Store method, exceptions included; check() sets broken.
        explicit Lease(PostgresStore &s) : store(s), conn(s.acquire()) {}
        ~Lease() { store.release(conn, broken); }
        PostgresStore &store;
        PGconn *conn;
        bool broken = false;
    };

    // Waits up to kStoreWait for an idle connection or room under kMaxConnections, else throws
    // StoreUnavailable; idle connections are reused last in, first out.
    PGconn *acquire()
    {
        {
            std::unique_lock lock(poolMutex_);
            if (!poolFree_.wait_for(lock, kStoreWait, [this] { return !idle_.empty() || open_ < kMaxConnections; }))
                throw StoreUnavailable("PostgreSQL: every connection is busy");
            if (!idle_.empty()) {
                PGconn *c = idle_.back();
                idle_.pop_back();
                return c;
            }
            // The slot is counted before connecting and the mutex is released, so a slow connect
            // holds no lock; a failed connect or prepare gives the slot back and wakes one waiter.
            ++open_;
        }
        try {
            PGconn *c = connect(uri_);
            try {
                prepare(c);
            } catch (...) {
                PQfinish(c);
                throw;
            }
            return c;
        } catch (...) {
            {
                std::lock_guard lock(poolMutex_);
                --open_;
            }
            poolFree_.notify_one();
            throw;
        }
    }

    void release(PGconn *c, bool broken)
    {
        {
            std::lock_guard lock(poolMutex_);
            const bool lost = broken || PQstatus(c) != CONNECTION_OK;
            // A connection left inside a transaction, such as a failed hideEntry, is closed
            // instead of pooled, so the next caller never inherits its open or aborted
            // transaction.
            if (lost || PQtransactionStatus(c) != PQTRANS_IDLE) {
                PQfinish(c);
                --open_;
                // The idle ones went the same way to the database: rather than each costing a
                // player a timeout, they are dropped, and the next request connects afresh
                // (and fails at once while the database cannot be reached).
                if (lost) {
                    for (PGconn *idle : idle_)
                        PQfinish(idle);
                    // Dropping the idle connections frees their slots as well as the one just
                    // closed.
                    open_ -= idle_.size();
                    idle_.clear();
                }
            } else {
                idle_.push_back(c);
            }
        }
        // Several slots can free at once, so every waiter is woken to check.
        poolFree_.notify_all();
    }

    void prepare(PGconn *c)
    {
        // call_once runs migrate on the first connection to get here; if it throws, the flag stays
        // unset and the next new connection tries again. A failure that also dropped the
        // connection becomes StoreUnavailable.
        std::call_once(migrated_, [&] {
            try {
                migrate(c);
            } catch (const std::runtime_error &e) {
                if (PQstatus(c) != CONNECTION_OK)
                    throw StoreUnavailable(e.what());
                throw;
            }
        });
        // Prepared names belong to one connection, so each new connection prepares all of them.
        // token_live and count_matching mention a parameter only in an always-true clause so every
        // parameter has a type, letting them take the same arrays as insert_token and set_hidden.
        const struct {
            const char *name;
            const char *sql;
            int params;
        } statements[] = {
            {"insert_token",
             "INSERT INTO used_tokens (token_id, expires) SELECT $1, $2::bigint "
             "WHERE $2::bigint > extract(epoch FROM now())::bigint ON CONFLICT DO NOTHING RETURNING token_id",
             2},
            {"token_live", "SELECT $2::bigint > extract(epoch FROM now())::bigint WHERE $1::text IS NOT NULL", 2},
            {"insert_entry", "INSERT INTO entries (name, streak) VALUES ($1, $2::integer) RETURNING id", 2},
            {"notify", "SELECT pg_notify('qex_entries', $1)", 1},
            {"top",
             "SELECT id, name, streak, to_char(listed_at, 'YYYY-MM-DD HH24:MI:SS'), hidden FROM entries "
             "WHERE NOT hidden ORDER BY streak DESC, id ASC LIMIT $1::integer",
             1},
            {"all",
             "SELECT id, name, streak, to_char(listed_at, 'YYYY-MM-DD HH24:MI:SS'), hidden FROM entries "
             "ORDER BY streak DESC, id ASC",
             0},
            {"highest", "SELECT coalesce(max(id), 0) FROM entries", 0},
            {"hide", "UPDATE entries SET hidden = TRUE WHERE id = $1::bigint", 1},
            {"count_matching",
             "SELECT count(*) FROM entries" QEX_ENTRY_FILTER " AND $1::boolean IS NOT NULL", 6},
            {"set_hidden", "UPDATE entries SET hidden = $1::boolean" QEX_ENTRY_FILTER " AND hidden <> $1::boolean", 6},
            {"forget", "DELETE FROM used_tokens WHERE expires <= extract(epoch FROM now())::bigint", 0},
            {"forget_keys",
             "DELETE FROM signing_keys WHERE NOT current AND retire_after < extract(epoch FROM now())::bigint", 0},
            {"keys", "SELECT id, secret, current, legacy, coalesce(retire_after, 0) FROM signing_keys ORDER BY id", 0},
            {"health", "SELECT 1", 0},
        };
        for (const auto &s : statements) {
            Result r(PQprepare(c, s.name, s.sql, s.params, nullptr));
            if (r.status() != PGRES_COMMAND_OK) {
                const std::string message = PQerrorMessage(c);
                throw StoreUnavailable("PostgreSQL: cannot prepare " + std::string(s.name) + ": " + message);
            }
        }
    }

    // Several instances may start together: an advisory lock lets one migrate at a time.
    static void migrate(PGconn *c)
    {
        auto run = [c](const char *sql) {
            Result r(PQexec(c, sql));
            if (r.status() != PGRES_COMMAND_OK && r.status() != PGRES_TUPLES_OK)
                throw std::runtime_error(std::string("PostgreSQL migration: ") + PQerrorMessage(c));
        };
        // Up to date already: nothing to write, which also lets a read-only database serve.
        {
            // The fast path only reads; when schema_migrations already holds the last known
            // version, no transaction or lock is taken.
            Result exists(PQexec(c, "SELECT to_regclass('schema_migrations') IS NOT NULL"));
            if (exists.status() != PGRES_TUPLES_OK)
                throw std::runtime_error(std::string("PostgreSQL migration: ") + PQerrorMessage(c));
            if (PQgetvalue(exists.r, 0, 0)[0] == 't') {
                Result r(PQexec(c, "SELECT coalesce(max(version), 0) FROM schema_migrations"));
                if (r.status() != PGRES_TUPLES_OK)
                    throw std::runtime_error(std::string("PostgreSQL migration: ") + PQerrorMessage(c));
                if (std::stoi(PQgetvalue(r.r, 0, 0)) >= migrations("postgresql").back().version)
                    return;
            }
        }
        run("BEGIN");
        try {
            // The lock is held until COMMIT or ROLLBACK; the version is read again because another
            // instance may have migrated meanwhile, and each migration and its version row go in
            // this one transaction, so a failure applies none.
            run("SELECT pg_advisory_xact_lock(7291046)");
            run("CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY)");
            Result r(PQexec(c, "SELECT coalesce(max(version), 0) FROM schema_migrations"));
            if (r.status() != PGRES_TUPLES_OK)
                throw std::runtime_error(std::string("PostgreSQL migration: ") + PQerrorMessage(c));
            const int current = std::stoi(PQgetvalue(r.r, 0, 0));
            for (const Migration &m : migrations("postgresql")) {
                // E.g. current version 2 with migrations 1 to 4 runs 3 and then 4.
                if (m.version <= current)
                    continue;
                run(m.sql);
                const std::string v = std::to_string(m.version);
                const char *params[] = {v.c_str()};
                Result ins(PQexecParams(c, "INSERT INTO schema_migrations (version) VALUES ($1::integer)", 1, nullptr,
                                        params, nullptr, nullptr, 0));
                if (ins.status() != PGRES_COMMAND_OK)
                    throw std::runtime_error(std::string("PostgreSQL migration: ") + PQerrorMessage(c));
            }
            run("COMMIT");
        } catch (...) {
            // The ROLLBACK result is cleared at once and not checked, so the first error is the
            // one rethrown.
            Result(PQexec(c, "ROLLBACK"));
            throw;
        }
    }

    static std::string freshSecret()
    {
        Secret secret{};
        randomBytes(secret.data(), secret.size());
        return secretToHex(secret);
    }

    // A statement run once with text parameters.
    void run(Lease &lease, const char *sql, std::initializer_list<std::string> values)
    {
        std::vector<const char *> params;
        for (const std::string &v : values)
            params.push_back(v.c_str());
        Result r(PQexecParams(lease.conn, sql, int(params.size()), nullptr, params.data(), nullptr, nullptr, 0));
        // TUPLES_OK is accepted too, so a SELECT such as the advisory lock passes; anything else
        // goes through check as a write.
        if (r.status() == PGRES_TUPLES_OK)
            return;
        check(lease, r, PGRES_COMMAND_OK, true);
    }

    // BEGIN, the work, then COMMIT unless the work ended the transaction itself; on any failure
    // the transaction is rolled back before the error goes on.
    template <class Work>
    auto transaction(Lease &lease, Work &&work) -> decltype(work())
    {
        exec(lease, "BEGIN");
        try {
            auto result = work();
            if (PQtransactionStatus(lease.conn) != PQTRANS_IDLE)
                exec(lease, "COMMIT");
            return result;
        } catch (...) {
            // Rolls back only on a live connection still in a transaction; otherwise nothing is
            // sent, and release() decides the connection's fate.
            if (PQstatus(lease.conn) == CONNECTION_OK && PQtransactionStatus(lease.conn) != PQTRANS_IDLE)
                Result(PQexec(lease.conn, "ROLLBACK"));
            throw;
        }
    }

    void exec(Lease &lease, const char *sql)
    {
        Result r(PQexec(lease.conn, sql));
        check(lease, r, PGRES_COMMAND_OK, true);
    }

    // The SQLSTATE picks the exception: connection errors (class 08), operator intervention (57P),
    // 40001 serialization failure, 40P01 deadlock, 55P03 lock not available and 57014 cancel,
    // raised by statement_timeout, mean try again later.
    void check(Lease &lease, const Result &r, ExecStatusType expected, bool writing)
    {
        if (r.status() == expected)
            return;
        std::string message = "PostgreSQL: " + std::string(PQerrorMessage(lease.conn));
        while (!message.empty() && message.back() == '\n')
            message.pop_back();
        const std::string state = r.state();
        if (PQstatus(lease.conn) != CONNECTION_OK || state.rfind("08", 0) == 0 || state.rfind("57P", 0) == 0
            || state == "40001" || state == "40P01" || state == "55P03" || state == "57014" || state.empty()) {
            // Only a lost connection, 57P or no SQLSTATE marks the lease broken; after the other
            // codes the connection stays usable and is pooled.
            lease.broken = PQstatus(lease.conn) != CONNECTION_OK || state.rfind("57P", 0) == 0 || state.empty();
            throw StoreUnavailable(message);
        }
        // Only for writes: class 53, insufficient resources such as a full disk, and 25006,
        // read-only transaction, become StoreNotWritable.
        if (writing && (state.rfind("53", 0) == 0 || state == "25006"))
            throw StoreNotWritable(message);
        throw std::runtime_error(message);
    }

    // Columns follow top and all: id, name, streak, listed_at as text, hidden; booleans arrive as
    // 't' or 'f'.
    static std::vector<Entry> rows(const Result &r)
    {
        std::vector<Entry> out;
        const int n = PQntuples(r.r);
        out.reserve(std::size_t(n));
        for (int i = 0; i < n; ++i) {
            Entry e;
            e.id = std::stoll(PQgetvalue(r.r, i, 0));
            e.name = PQgetvalue(r.r, i, 1);
            e.streak = std::stoi(PQgetvalue(r.r, i, 2));
            e.listedAt = PQgetvalue(r.r, i, 3);
            e.hidden = PQgetvalue(r.r, i, 4)[0] == 't';
            out.push_back(std::move(e));
        }
        return out;
    }

    std::string uri_;
    std::mutex poolMutex_;
    std::condition_variable poolFree_;
    std::vector<PGconn *> idle_;
    // Counts idle, lent and opening connections against kMaxConnections; guarded by poolMutex_.
    std::size_t open_ = 0;
    std::once_flag migrated_;

    std::thread listener_;
    std::mutex watchMutex_;
    std::condition_variable watchWake_;
    // Atomic because stopWatching sets it from another thread while the listener loop reads it.
    std::atomic<bool> stop_{false};
};

} // namespace

std::unique_ptr<Store> openPostgresStore(const std::string &uri)
{
    return std::make_unique<PostgresStore>(uri);
}

} // namespace qex::site
