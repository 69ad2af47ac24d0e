/*
 * Keeps the signing keys as an immutable Snapshot behind a shared pointer: readers copy the
 * pointer under mutex_ and then read without any lock. reload() builds a fresh snapshot from the
 * store's signingKeys() and swaps it in. With a fixed key, store_ stays null, so nothing is ever
 * reloaded. secrets() reads the store only for an id above the newest known one.
 */
#include "keys.h"

#include <algorithm>

namespace qex::site {

KeyRing::KeyRing(Store &store, const std::optional<Secret> &fixed)
{
    auto s = std::make_shared<Snapshot>();
    if (fixed) {
        // The fixed key gets id 0, the id find() answers from the legacy list.
        s->current = SigningKey{0, *fixed};
        s->legacy = {*fixed};
    } else {
        store_ = &store;
    }
    snapshot_ = std::move(s);
}

std::shared_ptr<const KeyRing::Snapshot> KeyRing::snapshot() const
{
    std::lock_guard lock(mutex_);
    // The lock covers only the pointer copy; a snapshot is never changed once published.
    return snapshot_;
}

bool KeyRing::refresh()
{
    try {
        reload();
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

void KeyRing::reload()
{
    if (!store_)
        return;
    // refreshing_ serialises reads, and generation_ rises before each one so that waiters in
    // secrets() can tell a read began after they looked.
    std::lock_guard serial(refreshing_);
    ++generation_;
    const std::vector<StoredKey> stored = store_->signingKeys();
    auto s = std::make_shared<Snapshot>();
    for (const StoredKey &k : stored) {
        s->keys.push_back(k.key);
        // newest starts at 0: keys with ids 3 and 7 give 7.
        s->newest = std::max(s->newest, k.key.id);
        if (k.current)
            s->current = k.key;
        if (k.legacy)
            s->legacy.push_back(k.key.secret);
    }
    // Built outside mutex_, so readers wait only for the swap, never for the store.
    std::lock_guard lock(mutex_);
    snapshot_ = std::move(s);
}

std::optional<SigningKey> KeyRing::current()
{
    if (auto s = snapshot(); s->current)
        return s->current;
    // Only while no current key is known; this blocks on the store.
    refresh();
    return snapshot()->current;
}

std::vector<Secret> KeyRing::find(const Snapshot &s, std::int64_t keyId)
{
    if (keyId == 0)
        return s.legacy;
    const auto k = std::find_if(s.keys.begin(), s.keys.end(), [keyId](const SigningKey &k) { return k.id == keyId; });
    if (k == s.keys.end())
        return {};
    return {k->secret};
}

std::vector<Secret> KeyRing::secrets(std::int64_t keyId)
{
    // Fixed mode answers every id with the one fixed secret.
    if (!store_)
        return {snapshot()->current->secret};
    const auto known = snapshot();
    auto found = find(*known, keyId);
    // Ids only grow: a missing id at or below the newest known one is a key that is gone, and
    // one above it a key made on another instance since the last read. Readers that miss at
    // the same moment share one read.
    if (!found.empty() || keyId <= known->newest)
        return found;
    // Trace: A sees generation 5 and waits while B reads (6). A then finds 6 and reuses B's
    // snapshot. Had B started before A looked, A reads itself.
    const std::uint64_t seen = generation_;
    {
        std::lock_guard serial(refreshing_);
        if (generation_ != seen)
            return find(*snapshot(), keyId);
    }
    // The lock is released first: reload() takes refreshing_ itself, and std::mutex is not
    // recursive.
    refresh();
    return find(*snapshot(), keyId);
}

KeyLookup KeyRing::knownLookup() const
{
    // Captures this: the lookup must not outlive the KeyRing.
    return [this](std::int64_t keyId) -> std::vector<Secret> {
        const auto known = snapshot();
        if (!store_)
            return {known->current->secret};
        return find(*known, keyId);
    };
}

bool KeyRing::mayReadFor(std::int64_t keyId, Clock::time_point now)
{
    if (!store_ || keyId <= snapshot()->newest)
        return false;
    return reads_.take(now);
}

KeyLookup KeyRing::lookup()
{
    // Unlike knownLookup(), this may block on the store.
    return [this](std::int64_t keyId) { return secrets(keyId); };
}

} // namespace qex::site
