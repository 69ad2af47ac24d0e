#pragma once

// Where the list lives: one small interface, one implementation per engine, the same schema
// (numbered migrations in migrations/<engine>/) and prepared statements only.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qex::site {

struct Entry {
    std::int64_t id = 0;
    std::string name;
    int streak = 0;
    std::string listedAt; // UTC, "YYYY-MM-DD HH:MM:SS"
    bool hidden = false;
};

// The store cannot be reached now (database down, connection lost): try again later.
struct StoreUnavailable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The store answers but cannot take writes (disk full, read-only): nothing was written.
struct StoreNotWritable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class ListingResult { Listed, TokenUsed };

struct Listing {
    ListingResult result = ListingResult::Listed;
    std::int64_t id = 0;
};

inline constexpr int kListSize = 100;

// The longest the store waits for a lock or a free connection; a statement may run twice as
// long. A stuck database gives an error within seconds instead of a wait without end.
inline constexpr std::chrono::milliseconds kStoreWait{2000};
// Which entries an operator's hide or unhide touches: every bound given must hold. Times are
// UTC in the list's own form, "YYYY-MM-DD HH:MM:SS"; `until` is not included.
struct EntryFilter {
    std::optional<std::int64_t> fromId, toId;
    std::optional<std::string> since, until;
    std::optional<std::string> name; // exactly as listed
};

struct HideCount {
    int matched = 0; // entries the filter names
    int changed = 0; // of those, the ones whose state changed
};

class Store {
public:
    virtual ~Store() = default;

    // In one transaction: records the token's id as used and adds the entry. A token whose id
    // is already recorded adds nothing and gives TokenUsed.
    virtual Listing addEntry(const std::string &tokenId, const std::string &name, int streak) = 0;

    // The best visible entries: highest streak first, ties to the earlier entry.
    virtual std::vector<Entry> topEntries(int limit) = 0;

    // The highest id of any entry, hidden or not; 0 when there is none.
    virtual std::int64_t highestId() = 0;

    // Every entry, visible or not, in list order (for the operator).
    virtual std::vector<Entry> allEntries() = 0;

    // Hides an entry; false when there is no such entry.
    virtual bool hideEntry(std::int64_t id) = 0;

    // Hides (or shows again) every entry the filter names, in one transaction. Entries stay in
    // the store either way.
    virtual HideCount setHidden(const EntryFilter &filter, bool hidden) = 0;

    // True when the store answers.
    virtual bool healthy() = 0;

    // Calls back (from a thread of the store's own) whenever the list may have changed through
    // another process, e.g. another instance or the operator's command. Returns at once.
    virtual void watch(std::function<void()> changed) = 0;
    virtual void stopWatching() = 0;

    // Forgets used token ids older than the tokens' lifetime: those tokens are refused anyway.
    virtual void forgetOldTokens(std::int64_t olderThanSeconds) = 0;
};

// SQLite in DIR/scores.sqlite3 (created with its schema when missing).
std::unique_ptr<Store> openSqliteStore(const std::string &dataDir);
// PostgreSQL at a postgresql:// URI; the schema is brought up to date on the first connection.
std::unique_ptr<Store> openPostgresStore(const std::string &uri);

// The numbered migrations for an engine ("sqlite" or "postgresql"), in order.
struct Migration {
    int version;
    const char *sql;
};
const std::vector<Migration> &migrations(const std::string &engine);

} // namespace qex::site
