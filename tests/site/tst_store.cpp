// The store, the same cases on both engines: SQLite in a temporary directory and the real
// PostgreSQL server that the test fixture started (QEX_TEST_PG_URI).
#include "store.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <sys/resource.h>

#include <atomic>
#include <csignal>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <set>
#include <thread>

using namespace qex::site;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Returns the PostgreSQL URI from the environment, or an empty string when it is unset; SetUp
// skips the PostgreSQL cases on empty.
std::string pgUri()
{
    const char *uri = std::getenv("QEX_TEST_PG_URI");
    return uri ? uri : "";
}

// Parameterized by engine name, "sqlite" or "postgresql". store_ is the instance under test;
// open() makes further instances on the same data, which the cases use as other processes.
class StoreTest : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        if (GetParam() == "postgresql") {
            if (pgUri().empty())
                GTEST_SKIP() << "QEX_TEST_PG_URI is not set: run through ctest, which starts PostgreSQL";
            wipePostgres();
        } else {
            // The directory is named by process id and cleared first, so a case never starts with
            // a database file left over from before.
            dir_ = fs::temp_directory_path() / ("qex-site-store-" + std::to_string(::getpid()));
            fs::remove_all(dir_);
        }
        store_ = open();
    }
    void TearDown() override
    {
        // The store is released before its directory is removed, so no connection still has the
        // file open when it goes.
        store_.reset();
        if (!dir_.empty())
            fs::remove_all(dir_);
    }
    std::unique_ptr<Store> open()
    {
        // Each call opens another store on the same data: the PostgreSQL database, or the SQLite
        // files in dir_.
        return GetParam() == "postgresql" ? openPostgresStore(pgUri()) : openSqliteStore(dir_.string());
    }
    // Each case starts from an empty schema, built by the migrations.
    static void wipePostgres()
    {
        // Read-only is switched off in this session and then reset on the database, so a run that
        // stopped while the database was read-only cannot make the DROP fail. The four tables are
        // dropped, and the migrations build them again on open(). Output is discarded; only psql's
        // exit status is checked.
        const std::string command = "psql -q -X '" + pgUri()
            + "' -c 'SET default_transaction_read_only = off' "
              "-c 'DROP TABLE IF EXISTS entries, used_tokens, signing_keys, schema_migrations' "
              "-c 'ALTER DATABASE qexsite RESET default_transaction_read_only' >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }

    // Runs SQL on the store behind its back, as time passing would leave it.
    void sql(const std::string &statement)
    {
        if (GetParam() == "postgresql") {
            // The statement sits inside double quotes, so it must contain none itself.
            // ON_ERROR_STOP makes psql exit non-zero when the statement fails, which the assertion
            // reports.
            const std::string command = "psql -q -X -v ON_ERROR_STOP=1 '" + pgUri() + "' -c \"" + statement + "\" >/dev/null";
            ASSERT_EQ(std::system(command.c_str()), 0) << statement;
            return;
        }
        sqlite3 *db = nullptr;
        // Opens scores.sqlite3 in the store's directory on a separate connection. The 5000 ms busy
        // timeout waits for the store's locks to clear instead of failing at once.
        ASSERT_EQ(sqlite3_open((dir_ / "scores.sqlite3").c_str(), &db), SQLITE_OK);
        sqlite3_busy_timeout(db, 5000);
        EXPECT_EQ(sqlite3_exec(db, statement.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }

    fs::path dir_;
    std::unique_ptr<Store> store_;
};

TEST_P(StoreTest, ListingsGetIdsAndATokenListsOnce)
{
    const Listing a = store_->addEntry("token-a", "Ann", 12);
    // The name is SQL syntax. It comes back unchanged and both rows stay listed, so the store
    // keeps it as a value.
    const Listing b = store_->addEntry("token-b", "x'); DROP TABLE entries;", 7);
    ASSERT_EQ(a.result, ListingResult::Listed);
    ASSERT_EQ(b.result, ListingResult::Listed);
    EXPECT_GT(b.id, a.id);
    // A used token is refused even with a new name and score: the token alone decides.
    EXPECT_EQ(store_->addEntry("token-a", "Ann again", 13).result, ListingResult::TokenUsed);

    // A second connection (another instance) sees the token as used too.
    auto other = open();
    EXPECT_EQ(other->addEntry("token-b", "Bob", 7).result, ListingResult::TokenUsed);

    const auto all = store_->allEntries();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].name, "Ann");
    EXPECT_EQ(all[1].name, "x'); DROP TABLE entries;") << "stored as text";
    // Only the length of listedAt is fixed, at 19 characters, and both engines must give the same.
    EXPECT_EQ(all[0].listedAt.size(), 19u) << all[0].listedAt;
    EXPECT_TRUE(store_->healthy());
}

TEST_P(StoreTest, TheBestVisibleEntriesTiesToTheEarlier)
{
    struct Row {
        const char *name;
        int streak;
    };
    // The three streaks of 5 are listed first, third and fifth, so their tie order follows listing
    // order and not their names. 4681 is the largest streak the schema takes; the schema case
    // refuses 4682.
    const std::vector<Row> rows = {{"first 5", 5}, {"ten", 10}, {"second 5", 5}, {"one", 1}, {"third 5", 5}, {"top", 4681}};
    std::vector<std::int64_t> ids;
    int n = 0;
    for (const Row &r : rows)
        ids.push_back(store_->addEntry("t" + std::to_string(++n), r.name, r.streak).id);
    auto names = [](const std::vector<Entry> &entries) {
        std::vector<std::string> out;
        for (const auto &e : entries)
            out.push_back(e.name);
        return out;
    };
    EXPECT_EQ(names(store_->topEntries(100)),
              (std::vector<std::string>{"top", "ten", "first 5", "second 5", "third 5", "one"}));
    EXPECT_EQ(names(store_->topEntries(3)), (std::vector<std::string>{"top", "ten", "first 5"}));

    // hideEntry reports true for an existing id and false for an unknown one such as 999999.
    EXPECT_TRUE(store_->hideEntry(ids[0]));
    EXPECT_FALSE(store_->hideEntry(999999));
    EXPECT_EQ(names(store_->topEntries(100)), (std::vector<std::string>{"top", "ten", "second 5", "third 5", "one"}));
    // allEntries keeps hidden entries and orders them as topEntries does, so index 2 is "first 5".
    // In the first case, Ann with streak 12 likewise comes before the row with 7.
    const auto all = store_->allEntries();
    ASSERT_EQ(all.size(), 6u);
    EXPECT_TRUE(all[2].hidden);
    EXPECT_EQ(all[2].name, "first 5");
}

// The operator's filters: every bound given must hold; hidden entries stay in the store and
// come back with unhide. The flood's times are all "now", so the time bounds are checked
// against the stored times themselves.
TEST_P(StoreTest, HidingByFilterTakesExactlyWhatItNames)
{
    std::vector<std::int64_t> ids;
    const char *names[] = {"Ann", "Flood", "Flood", "Flood2", "flood", "Flood", "Bob"};
    int n = 0;
    for (const char *name : names)
        ids.push_back(store_->addEntry("f" + std::to_string(++n), name, 10 + n).id);
    // All entries are listed in the same moment, so the first entry's time stands for every
    // entry's.
    const std::string at = store_->allEntries().front().listedAt;
    auto hiddenNames = [&] {
        std::multiset<std::string> out;
        for (const Entry &e : store_->allEntries())
            if (e.hidden)
                out.insert(e.name);
        return out;
    };
    struct Case {
        const char *what;
        EntryFilter filter;
        bool hide;
        int matched, changed;
        std::multiset<std::string> hiddenAfter;
    };
    // Fields left unset set no bound. byIds runs from ids[1] to ids[3] inclusive: the two entries
    // named Flood and Flood2.
    EntryFilter byName;
    byName.name = "Flood";
    EntryFilter byIds;
    byIds.fromId = ids[1];
    byIds.toId = ids[3];
    EntryFilter idsAndName = byIds;
    idsAndName.name = "Flood2";
    EntryFilter since;
    since.since = at;
    EntryFilter until;
    until.until = at;
    EntryFilter oneId;
    oneId.fromId = oneId.toId = ids[6];
    // The cases run in order, each on the hidden set the one before left, so hiddenAfter adds up.
    // matched counts entries the filter selects; changed counts only those whose flag flipped. The
    // second byName matches 3 but changes 0, and "since" matches all 7 but changes 6, because the
    // Flood at ids[5] was already hidden. until is exclusive and since inclusive of the same time.
    const std::vector<Case> cases = {
        {"exact name, not its case or its longer names", byName, true, 3, 3, {"Flood", "Flood", "Flood"}},
        {"the same again changes nothing", byName, true, 3, 0, {"Flood", "Flood", "Flood"}},
        {"id range and name together", idsAndName, true, 1, 1, {"Flood", "Flood", "Flood", "Flood2"}},
        {"id range, shown again", byIds, false, 3, 3, {"Flood"}},
        {"before a time that is every entry's: none", until, true, 0, 0, {"Flood"}},
        {"since that time: all", since, true, 7, 6, {"Ann", "Flood", "Flood", "Flood", "Flood2", "flood", "Bob"}},
        {"one id, shown again", oneId, false, 1, 1, {"Ann", "Flood", "Flood", "Flood", "Flood2", "flood"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const HideCount count = store_->setHidden(c.filter, c.hide);
        EXPECT_EQ(count.matched, c.matched);
        EXPECT_EQ(count.changed, c.changed);
        EXPECT_EQ(hiddenNames(), c.hiddenAfter);
    }
    EXPECT_EQ(store_->allEntries().size(), 7u) << "hidden entries stay in the store";
    // After the cases only Bob, ids[6], was shown again, so he is the only visible entry.
    ASSERT_EQ(store_->topEntries(100).size(), 1u);
    EXPECT_EQ(store_->topEntries(100)[0].name, "Bob");
}

TEST_P(StoreTest, TheSchemaRefusesWhatTheRulesRefuse)
{
    // Streaks 0, -1 and 4682 are refused by the schema, each with its own token.
    for (const int streak : {0, -1, 4682}) {
        SCOPED_TRACE(streak);
        EXPECT_ANY_THROW(store_->addEntry("s" + std::to_string(streak), "Ann", streak));
    }
    // A 25-character name is refused; 24 characters still list, as the fill loop of the last case
    // uses.
    EXPECT_ANY_THROW(store_->addEntry("long", std::string(25, 'a'), 3));
    // A refused listing used up nothing: its token still lists.
    EXPECT_EQ(store_->addEntry("long", "Ann", 3).result, ListingResult::Listed);
    EXPECT_EQ(store_->allEntries().size(), 1u);
}

TEST_P(StoreTest, ConcurrentUsesOfOneTokenListOnce)
{
    // Eight stores each try tokens shared-0 to shared-19 in the same order, so every token is
    // contended. Exactly one listing per token wins: 20 listed and 20 * 7 = 140 refused.
    constexpr int kThreads = 8;
    std::atomic<int> listed{0}, refused{0};
    std::vector<std::thread> threads;
    std::vector<std::unique_ptr<Store>> stores;
    for (int i = 0; i < kThreads; ++i)
        stores.push_back(open());
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            for (int k = 0; k < 20; ++k) {
                const auto r = stores[i]->addEntry("shared-" + std::to_string(k), "T" + std::to_string(i), 9);
                (r.result == ListingResult::Listed ? listed : refused)++;
            }
        });
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(listed, 20);
    EXPECT_EQ(refused, 20 * (kThreads - 1));
    EXPECT_EQ(store_->allEntries().size(), 20u);
}

TEST_P(StoreTest, AnotherProcessesChangeIsReportedWithinASecond)
{
    std::mutex m;
    std::condition_variable cv;
    int changes = 0;
    // The callback runs on the watcher's thread. It counts under the mutex and wakes the waiting
    // test.
    store_->watch([&] {
        std::lock_guard lock(m);
        ++changes;
        cv.notify_all();
    });
    // Let the watcher settle (it reports once when it connects).
    std::this_thread::sleep_for(700ms);
    {
        std::lock_guard lock(m);
        // Clearing the count drops the report the watcher makes when it connects, so only the
        // change below can satisfy the wait.
        changes = 0;
    }
    // The change is made through a separate instance, as another process would make it, not
    // through the watching store.
    auto other = open();
    const auto start = std::chrono::steady_clock::now();
    other->addEntry("w1", "Watcher", 4);
    {
        std::unique_lock lock(m);
        EXPECT_TRUE(cv.wait_for(lock, 1s, [&] { return changes > 0; })) << "no change seen within a second";
    }
    const auto seenAfter = std::chrono::steady_clock::now() - start;
    std::printf("change seen after %.0f ms\n", std::chrono::duration<double, std::milli>(seenAfter).count());
    {
        std::lock_guard lock(m);
        changes = 0;
    }
    // The other instance hides id 1, and the wait below must see that as a change.
    other->hideEntry(1);
    {
        std::unique_lock lock(m);
        EXPECT_TRUE(cv.wait_for(lock, 1s, [&] { return changes > 0; })) << "a hidden entry is a change too";
    }
    // Watching stops before m, cv and changes go out of scope, since the callback refers to all
    // three.
    store_->stopWatching();
}

std::int64_t secondsFromNow(std::int64_t seconds)
{
    // Clock's current time in whole seconds since its epoch, plus the offset; a negative offset
    // gives a time already past.
    return std::chrono::duration_cast<std::chrono::seconds>(Clock::now().time_since_epoch()).count() + seconds;
}

// A used token's id is kept until the token's own expiry, and no longer; an expired token lists
// nothing, by the store's clock.
TEST_P(StoreTest, UsedTokenIdsAreKeptUntilTheirTokensExpire)
{
    const std::int64_t soon = secondsFromNow(2);
    // This addEntry overload takes the token's expiry in the same seconds as secondsFromNow;
    // "soon" expires 2 s from now.
    ASSERT_EQ(store_->addEntry("soon", soon, "Ann", 2).result, ListingResult::Listed);
    ASSERT_EQ(store_->addEntry("later", secondsFromNow(3600), "Bob", 3).result, ListingResult::Listed);
    store_->forgetExpired();
    // Even with a new, later expiry, "soon" is refused: the id is kept until its first expiry, and
    // forgetExpired has not passed it.
    EXPECT_EQ(store_->addEntry("soon", secondsFromNow(3600), "Ann", 2).result, ListingResult::TokenUsed)
        << "an id is kept while its token is valid";
    // A token whose expiry is past lists nothing, though it was never used.
    EXPECT_EQ(store_->addEntry("gone", secondsFromNow(-1), "Cy", 4).result, ListingResult::Expired);
    // The loop polls every 200 ms until the clock is strictly past soon, about 2 to 3 s.
    while (secondsFromNow(0) <= soon)
        std::this_thread::sleep_for(200ms);
    // Past its own expiry the token gives Expired, not TokenUsed, although forgetExpired has not
    // yet dropped its id.
    EXPECT_EQ(store_->addEntry("soon", soon, "Ann", 2).result, ListingResult::Expired);
    store_->forgetExpired();
    // Now forgetExpired drops the id, and "soon" lists again with a fresh expiry, while "later" is
    // still kept.
    EXPECT_EQ(store_->addEntry("soon", secondsFromNow(3600), "Ann", 2).result, ListingResult::Listed)
        << "its id was forgotten at its expiry";
    EXPECT_EQ(store_->addEntry("later", secondsFromNow(3600), "Bob", 3).result, ListingResult::TokenUsed);
    // Ann, Bob and Ann again: the refused and expired tries added no entries.
    EXPECT_EQ(store_->allEntries().size(), 3u);
}

// Instances starting at the same moment, each with its own connection, end with one key.
TEST_P(StoreTest, InstancesStartingTogetherEndWithOneKey)
{
    constexpr int kInstances = 6;
    std::vector<std::unique_ptr<Store>> stores;
    for (int i = 0; i < kInstances; ++i)
        stores.push_back(open());
    // Each thread counts itself ready and spins until all six have, so the six ensureSigningKey
    // calls start as close together as the threads allow.
    std::atomic<int> ready = 0, failed = 0;
    std::vector<std::thread> threads;
    for (auto &s : stores)
        threads.emplace_back([&ready, &failed, &s] {
            ++ready;
            while (ready < kInstances)
                std::this_thread::yield();
            try {
                // nullopt means there is no old secret file to take over.
                s->ensureSigningKey(std::nullopt);
            } catch (const std::exception &) {
                ++failed;
            }
        });
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(failed, 0);
    const auto keys = store_->signingKeys();
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_TRUE(keys[0].current);
    EXPECT_FALSE(keys[0].legacy);
    // Every instance reads the same secret, so no instance kept a key of its own that lost the
    // race.
    for (auto &s : stores)
        EXPECT_EQ(s->signingKeys()[0].key.secret, keys[0].key.secret);
}

TEST_P(StoreTest, AnOldSecretFileIsTakenOverAndRotatedKeysStayForALifetime)
{
    Secret oldFile;
    // A secret of all 9s, which the asserts can tell from the 10s and from a rotated key.
    oldFile.fill(9);
    store_->ensureSigningKey(oldFile);
    // A second call with the same file adds no key.
    store_->ensureSigningKey(oldFile); // the next start: nothing new
    auto keys = store_->signingKeys();
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_TRUE(keys[0].current && keys[0].legacy);
    EXPECT_EQ(keys[0].key.secret, oldFile);

    // Another machine's old file, after the key exists: kept beside it, not current.
    Secret otherFile;
    otherFile.fill(10);
    // A different old file, given after a key exists, is stored as legacy but not current. Its
    // retireAfter is at least kKeyKeptSeconds from now, less 5 s of slack for the time since the
    // call.
    open()->ensureSigningKey(otherFile);
    keys = store_->signingKeys();
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_TRUE(keys[1].legacy && !keys[1].current);
    EXPECT_GE(keys[1].retireAfter, secondsFromNow(kKeyKeptSeconds - 5));

    // Rotating returns the new key's id. The new key becomes the one current key, and the key it
    // replaced stays until at least kTokenLifetime from now.
    const std::int64_t rotated = open()->rotateSigningKey();
    keys = store_->signingKeys();
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[2].key.id, rotated);
    EXPECT_TRUE(keys[2].current && !keys[2].legacy);
    EXPECT_NE(keys[2].key.secret, oldFile);
    EXPECT_FALSE(keys[0].current) << "one current key";
    EXPECT_GE(keys[0].retireAfter, secondsFromNow(kTokenLifetime.count()))
        << "kept while any form it signed can come back";
    // No key is past its retireAfter yet, so forgetExpired keeps all three. A second rotation
    // gives a larger id and a fourth key.
    store_->forgetExpired();
    EXPECT_EQ(store_->signingKeys().size(), 3u) << "nothing retired yet";
    EXPECT_GT(open()->rotateSigningKey(), rotated);
    EXPECT_EQ(store_->signingKeys().size(), 4u);

    // Once the last form a retired key signed has expired, the key goes; the current one stays.
    sql("UPDATE signing_keys SET retire_after = 1 WHERE id = " + std::to_string(keys[0].key.id));
    // retire_after was just set to 1, long past, so forgetExpired drops that key and the count
    // goes from 4 to 3. The key that is current now comes last.
    store_->forgetExpired();
    keys = store_->signingKeys();
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_NE(keys[0].key.secret, oldFile) << "the retired key is deleted";
    EXPECT_TRUE(keys.back().current);
}

// A store that cannot write refuses the whole listing: no entry without its token, no token
// without its entry.
TEST_P(StoreTest, AStoreThatCannotWriteWritesNothingHalf)
{
    // "before" is the one entry listed is counted from.
    store_->addEntry("before", "Before", 3);
    int listed = 1;
    if (GetParam() == "sqlite") {
        // The file size limit stands in for a full disk: writes past it fail with EFBIG.
        std::signal(SIGXFSZ, SIG_IGN);
        // SIGXFSZ is ignored just above, so a write past the limit fails with an error instead of
        // ending the process. The old limits are saved to be put back.
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        // Only the soft limit is lowered, to 48 KiB, so it can be raised back afterwards.
        small.rlim_cur = 48 * 1024;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        int refusedAt = -1;
        // Entries with 24-character names are added until the first StoreNotWritable, at most 2000
        // tries; listed counts each that succeeded.
        for (int i = 0; i < 2000 && refusedAt < 0; ++i) {
            try {
                store_->addEntry("fill-" + std::to_string(i), std::string(24, 'f'), 5);
                ++listed;
            } catch (const StoreNotWritable &) {
                refusedAt = i;
            }
        }
        // The limit goes back before any assertion, since a failed ASSERT returns from the test
        // and would leave the small limit for the cases that follow.
        setrlimit(RLIMIT_FSIZE, &old);
        ASSERT_GE(refusedAt, 0) << "the limit was never reached";
        // The refused token did not stay behind: it lists now.
        EXPECT_EQ(store_->addEntry("fill-" + std::to_string(refusedAt), "After", 5).result, ListingResult::Listed);
        // The refused token then listed as "After", and that entry is counted too.
        ++listed;
    } else {
        // ALTER DATABASE ... SET applies to sessions opened afterwards, so the store opened next
        // is read-only while store_ keeps its earlier session.
        ASSERT_EQ(std::system(("psql -q -X '" + pgUri()
                               + "' -c 'ALTER DATABASE qexsite SET default_transaction_read_only = on' >/dev/null")
                                  .c_str()),
                  0);
        auto readOnly = open();
        // Writing throws StoreNotWritable, yet the "before" entry can still be read.
        EXPECT_THROW(readOnly->addEntry("ro", "ReadOnly", 5), StoreNotWritable);
        EXPECT_EQ(readOnly->topEntries(10).size(), 1u) << "reading goes on";
        readOnly.reset();
        // This psql session itself starts read-only, so read-only is switched off in the session
        // before the database setting is reset.
        ASSERT_EQ(std::system(("psql -q -X '" + pgUri()
                               + "' -c 'SET default_transaction_read_only = off' "
                                 "-c 'ALTER DATABASE qexsite RESET default_transaction_read_only' >/dev/null")
                                  .c_str()),
                  0);
        auto writable = open();
        // "ro" lists now: the refused try left no used token behind.
        EXPECT_EQ(writable->addEntry("ro", "ReadOnly", 5).result, ListingResult::Listed);
        ++listed;
    }
    // store_ must see exactly the listings that succeeded; a half-written listing would make the
    // count differ.
    EXPECT_EQ(int(store_->allEntries().size()), listed);
}

// Every case runs once per engine, and the engine name is used as the test name's suffix.
INSTANTIATE_TEST_SUITE_P(Engines, StoreTest, testing::Values("sqlite", "postgresql"),
                         [](const testing::TestParamInfo<std::string> &info) { return info.param; });

} // namespace
