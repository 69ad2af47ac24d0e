#pragma once

// The signing keys an instance holds: read from the store, so that every instance signs with
// the same current key and checks every key any instance signed with.

#include "rules.h"
#include "store.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace qex::site {

class KeyRing {
public:
    // The store's keys, reloaded by refresh() and whenever a token names a key not seen yet; or,
    // given a fixed key, that one key for good (the static pages, tests).
    KeyRing(Store &store, const std::optional<Secret> &fixed);

    // Reloads from the store; false (keeping what it had) when the store cannot answer.
    bool refresh();
    // The same, with the store's own error thrown when it cannot answer.
    void reload();
    // The key new forms are signed with; nothing while the store has never answered.
    std::optional<SigningKey> current();
    // The secrets that may have signed a token naming keyId (see KeyLookup).
    std::vector<Secret> secrets(std::int64_t keyId);
    KeyLookup lookup();

    // The same from the keys last read, never asking the store: for the threads that serve
    // connections, which must not wait for a database.
    std::optional<SigningKey> currentKnown() const { return snapshot()->current; }
    KeyLookup knownLookup() const;
    // Whether a token naming keyId is worth a read of the store before it is refused: only for
    // an id above the newest known (ids only grow; one at or below it is a key that is gone),
    // and at most once a second however many such tokens arrive, so that forged ids cannot
    // hammer the store.
    bool mayReadFor(std::int64_t keyId, Clock::time_point now);

private:
    struct Snapshot {
        std::optional<SigningKey> current;
        std::vector<SigningKey> keys;
        std::vector<Secret> legacy;
        std::int64_t newest = 0;
    };
    static std::vector<Secret> find(const Snapshot &s, std::int64_t keyId);
    std::shared_ptr<const Snapshot> snapshot() const;

    Store *store_ = nullptr;
    mutable std::mutex mutex_;
    std::mutex refreshing_;
    std::shared_ptr<const Snapshot> snapshot_;
    OncePerSecond reads_;
    std::atomic<std::uint64_t> generation_{0}; // reads begun
};

} // namespace qex::site
