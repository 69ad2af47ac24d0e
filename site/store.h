#pragma once

// Where the list lives: one small interface, one implementation per engine, the same schema
// (numbered migrations in migrations/<engine>/) and prepared statements only.

#include "rules.h"

#include <chrono>
#include <cstdint>
#include <optional>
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

// Expired: the store's clock says the token's time is up (one clock for every instance).
enum class ListingResult { Listed, TokenUsed, Expired };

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

// A signing key as the store keeps it.
struct StoredKey {
    SigningKey key;
    bool current = false;
    bool legacy = false;          // taken over from an old secret file: checks tokens without a key id
    std::int64_t retireAfter = 0; // when not current: deleted after this (seconds since the epoch)
};

// How long a key that stopped being current stays: the last form it signed expires within one
// lifetime, and instances whose clocks differ a little may still check it.
inline constexpr std::int64_t kKeyKeptSeconds = kTokenLifetime.count() + 300;

class Store {
public:
    virtual ~Store() = default;

    // In one transaction: records the token's id as used, until the token's expiry, and adds the
    // entry. A token whose id is already recorded adds nothing and gives TokenUsed; one whose
    // expiry has passed by the store's clock adds nothing and gives Expired.
    virtual Listing addEntry(const std::string &tokenId, std::int64_t expires, const std::string &name, int streak) = 0;
    // The same for a token that expires one lifetime from now.
    Listing addEntry(const std::string &tokenId, const std::string &name, int streak);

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

    // Forgets used token ids whose tokens have expired (they are refused anyway), and deletes
    // keys whose last form has expired.
    virtual void forgetExpired() = 0;

    // Every signing key.
    virtual std::vector<StoredKey> signingKeys() = 0;
    // Makes sure a current key exists: the first caller creates it, and callers racing it (on
    // other machines) end with that same one. A secret from an old secret file is kept as a
    // legacy key (the current one when there was none yet), so that forms it signed still list.
    virtual void ensureSigningKey(const std::optional<Secret> &legacy) = 0;
    // Makes a new key current; the one before stays for kKeyKeptSeconds. Returns the new id.
    virtual std::int64_t rotateSigningKey() = 0;
};

inline Listing Store::addEntry(const std::string &tokenId, const std::string &name, int streak)
{
    const auto expires = std::chrono::duration_cast<std::chrono::seconds>(
        (Clock::now() + kTokenLifetime).time_since_epoch()).count();
    return addEntry(tokenId, expires, name, streak);
}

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
