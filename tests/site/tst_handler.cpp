// The handler from request to response, over a real SQLite store in a temporary directory:
// statuses, headers, escaping, the listing and the cached list after it.
#include "handler.h"
#include "rules.h"
#include "store.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <regex>
#include <variant>

using namespace qex::site;
namespace fs = std::filesystem;

namespace {

// Every case runs on both engines: SQLite in a temporary directory, and the PostgreSQL server
// that the test fixture started (QEX_TEST_PG_URI), emptied first.
class Handler : public testing::TestWithParam<std::string> {
protected:
    // The directory name includes the process id, so test processes running at once do not share a
    // store. Removing it first clears anything left by an earlier run.
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("qex-site-handler-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        if (GetParam() == "postgresql") {
            const char *uri = std::getenv("QEX_TEST_PG_URI");
            // The PostgreSQL variant is skipped rather than failed when no server was started for
            // it.
            if (!uri)
                GTEST_SKIP() << "QEX_TEST_PG_URI is not set: run through ctest, which starts PostgreSQL";
            // Drops every table the store uses, so the store is opened on an empty server and
            // earlier rows cannot change the counts below. ASSERT stops the case if the wipe
            // fails.
            const std::string wipe = std::string("psql -q -X '") + uri
                + "' -c 'DROP TABLE IF EXISTS entries, used_tokens, signing_keys, schema_migrations' >/dev/null 2>&1";
            ASSERT_EQ(std::system(wipe.c_str()), 0);
            store_ = openPostgresStore(uri);
        } else {
            store_ = openSqliteStore(dir_.string());
        }
        // A fixed secret lets the tests check and forge tokens with the same key as the site.
        secret_.fill(42);
        // The last argument is the body served for the picture route. The route table expects that
        // body to contain "PNG".
        site_ = std::make_unique<Site>(*store_, secret_, std::string("\x89PNG\r\n\x1a\n-picture-", 17));
        // The site takes its time from now_, so a test moves the clock by assigning now_.
        site_->now = [this] { return now_; };
        // The cache is filled before any request, so the list pages answer from it.
        site_->cache.refresh();
    }
    // The site is destroyed before the store it was built on, and the directory is removed last.
    void TearDown() override
    {
        site_.reset();
        store_.reset();
        fs::remove_all(dir_);
    }

    Response get(const std::string &target, const std::string &method = "GET")
    {
        // A GET carries no content type and no body; the method can be overridden to test
        // refusals.
        return handle(*site_, Request{method, target, "", ""});
    }
    Response post(const std::string &body, const std::string &type = "application/x-www-form-urlencoded")
    {
        // Every POST goes to the score page, which is the only route that accepts one.
        return handle(*site_, Request{"POST", "/hGetScore.asp", type, body});
    }
    // Pulls the value of the form's hidden token field out of the page, or returns an empty string
    // when the page has no form, as for a streak of 0.
    static std::string tokenIn(const Response &r)
    {
        std::smatch m;
        static const std::regex token(R"re(name="token" value="([^"]+)")re");
        return std::regex_search(*r.body, m, token) ? m[1].str() : std::string();
    }
    // Percent-encodes everything except ASCII letters, digits, dot, hyphen and underscore: a blank
    // becomes %20 and an apostrophe %27. Iterating as unsigned char keeps bytes above 127 valid
    // for isalnum, and each byte of a multi-byte letter becomes its own escape.
    static std::string encode(const std::string &text)
    {
        std::string out;
        for (const unsigned char c : text) {
            if (std::isalnum(c) || c == '.' || c == '-' || c == '_') {
                out += char(c);
            } else {
                char buf[4];
                std::snprintf(buf, sizeof buf, "%%%02X", c);
                out += buf;
            }
        }
        return out;
    }
    // Another connection to the same store, as another instance has.
    std::unique_ptr<Store> openAnother()
    {
        return GetParam() == "postgresql" ? openPostgresStore(std::getenv("QEX_TEST_PG_URI")) : openSqliteStore(dir_.string());
    }
    // Builds a complete listing form: the score through encodeScoreCode, then the encoded token
    // and name.
    std::string form(int score, const std::string &token, const std::string &name)
    {
        return "score=" + encodeScoreCode(score) + "&token=" + encode(token) + "&name=" + encode(name);
    }

    fs::path dir_;
    std::unique_ptr<Store> store_;
    Secret secret_{};
    std::unique_ptr<Site> site_;
    // The store keeps its own clock for expiry, so the site's clock starts at the real time.
    Clock::time_point now_ = std::chrono::time_point_cast<std::chrono::seconds>(Clock::now());
};

TEST_P(Handler, EveryRouteAnswersWithItsStatusTypeAndSecurityHeaders)
{
    struct Case {
        const char *target;
        int status;
        const char *type;
        const char *contains;
    };
    // Each row gives a target, its status, its content type and a snippet the body must hold.
    // Paths are matched with case, so the capitalised score page is a 404. The rows that follow it
    // are refused as bad requests: dot segments, encoded dots or backslashes, overlong encodings,
    // a double slash, a full URL, an asterisk, and a byte that is not UTF-8.
    const std::vector<Case> cases = {
        {"/", 200, "text/html; charset=utf-8", "<img class=\"shot\" src=\"/docs/main-midround.png\""},
        {"/hDetails.asp", 200, "text/html; charset=utf-8", "GNU General Public License"},
        {"/hHowToPlay.asp", 200, "text/html; charset=utf-8", "Eight misses lose the round"},
        {"/hWhatIsQEX.asp", 200, "text/html; charset=utf-8", "advanced English vocabulary"},
        {"/hGetScoreList.asp", 200, "text/html; charset=utf-8", "Nobody is on the list yet"},
        {"/hGetScore.asp?score=W1039I11L84O12", 200, "text/html; charset=utf-8", "A streak of 12 wins in a row"},
        {"/hGetScore.asp?score=W1017I0L7O1", 200, "text/html; charset=utf-8", "A streak of 1 win in a row"},
        {"/hGetScore.asp?score=W1015I0L0O0", 200, "text/html; charset=utf-8", "No streak yet"},
        {"/hGetScore.asp?score=W1021I0L21O4", 400, "text/html; charset=utf-8", "does not check out"},
        {"/hGetScore.asp?score=W1021I0L21O3&score=W1021I0L21O3", 400, "text/html; charset=utf-8", "does not check out"},
        {"/hGetScore.asp?score=W1021I0L21O3&x=1", 400, "text/html; charset=utf-8", "does not check out"},
        {"/hGetScore.asp", 400, "text/html; charset=utf-8", "does not check out"},
        {"/qexAD.htm", 200, "text/html; charset=utf-8", "Word of the day"},
        {"/site.css", 200, "text/css; charset=utf-8", "#99ccff"},
        {"/docs/main-midround.png", 200, "image/png", "PNG"},
        {"/healthz", 200, "text/plain; charset=utf-8", "ok"},
        {"/hGetScoreList.asp?new=0", 400, "text/html; charset=utf-8", "no such query"},
        {"/hGetScoreList.asp?new=-1", 400, "text/html; charset=utf-8", "no such query"},
        {"/hGetScoreList.asp?new=1&new=2", 400, "text/html; charset=utf-8", "no such query"},
        {"/HGETSCORE.ASP", 404, "text/html; charset=utf-8", "There is no page at this address"},
        {"/docs/../docs/main-midround.png", 400, "text/html; charset=utf-8", "Bad request"},
        {"/docs/%2e%2e/LICENSE", 400, "text/html; charset=utf-8", "Bad request"},
        {"/%C0%AE%C0%AE/etc/passwd", 400, "text/html; charset=utf-8", "Bad request"},
        {"/docs/..%5c..%5cLICENSE", 400, "text/html; charset=utf-8", "Bad request"},
        {"//etc/passwd", 400, "text/html; charset=utf-8", "Bad request"},
        {"http://elsewhere.example/", 400, "text/html; charset=utf-8", "Bad request"},
        {"*", 400, "text/html; charset=utf-8", "Bad request"},
        {"/%FF", 400, "text/html; charset=utf-8", "Bad request"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.target);
        const Response r = get(c.target);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.contentType, c.type);
        ASSERT_TRUE(r.body);
        EXPECT_NE(r.body->find(c.contains), std::string::npos) << r.body->substr(0, 400);
        // Every HTML page, error pages included, starts with its doctype, holds no script and
        // names no other host.
        if (c.type == std::string("text/html; charset=utf-8")) {
            EXPECT_EQ(r.body->rfind("<!DOCTYPE html>", 0), 0u);
            EXPECT_EQ(r.body->find("<script"), std::string::npos);
            EXPECT_EQ(r.body->find("http://"), std::string::npos) << "nothing from another host";
            EXPECT_EQ(r.body->find("https://"), std::string::npos) << "nothing from another host";
        }
        // Every response sets Cache-Control, whatever its status.
        EXPECT_FALSE(r.header("Cache-Control").empty());
    }
    // The common headers are copied into a map so they can be looked up by name.
    std::map<std::string, std::string> common(commonHeaders().begin(), commonHeaders().end());
    EXPECT_NE(common["Content-Security-Policy"].find("default-src 'none'"), std::string::npos);
    EXPECT_EQ(common["X-Content-Type-Options"], "nosniff");
    EXPECT_EQ(common["Referrer-Policy"], "no-referrer");
}

TEST_P(Handler, MethodsOtherThanThePagesOwnAreRefused)
{
    // HEAD is accepted wherever GET is.
    EXPECT_EQ(get("/", "HEAD").status, 200);
    const Response del = get("/hGetScoreList.asp", "DELETE");
    EXPECT_EQ(del.status, 405);
    // A refused method gets a 405 whose Allow header lists what the route does take, and the score
    // page alone adds POST.
    EXPECT_EQ(del.header("Allow"), "GET, HEAD");
    EXPECT_EQ(handle(*site_, Request{"POST", "/", "application/x-www-form-urlencoded", "a=b"}).status, 405);
    EXPECT_EQ(get("/hGetScore.asp?score=W1015I0L0O0", "PUT").header("Allow"), "GET, HEAD, POST");
}

TEST_P(Handler, TheScorePageSaysTheCodeOnlyGuardsAgainstMistakes)
{
    const Response r = get("/hGetScore.asp?score=W1039I11L84O12");
    EXPECT_NE(r.body->find("protects against"), std::string::npos);
    EXPECT_NE(r.body->find("method=\"post\" action=\"/hGetScore.asp\""), std::string::npos);
    // The page carries a token, so it must not be stored by caches.
    EXPECT_EQ(r.header("Cache-Control"), "no-store");
    // The token on the page checks out against the site's secret for streak 12 at the site's
    // current time.
    EXPECT_EQ(int(checkToken(secret_, tokenIn(r), 12, now_).problem), int(TokenProblem::None));
    // Nothing to list for a streak of 0: no form, no token.
    EXPECT_EQ(get("/hGetScore.asp?score=W1015I0L0O0").body->find("<form"), std::string::npos);
}

TEST_P(Handler, AListingRedirectsToTheListWithTheNewEntryMarkedAndEscaped)
{
    const std::string token = tokenIn(get("/hGetScore.asp?score=W1039I11L84O12"));
    // The name has blanks at both ends and three between its words. The list shows it trimmed,
    // with a single blank between the words and the apostrophe escaped.
    const Response listed = post(form(12, token, "  O'Brien   Zoë "));
    ASSERT_EQ(listed.status, 303) << *listed.body;
    const std::string location = listed.header("Location");
    // The redirect points to the list, with new= naming the entry just added.
    ASSERT_EQ(location.rfind("/hGetScoreList.asp?new=", 0), 0u) << location;

    // The cache was refreshed by the listing: the plain list has it, unmarked.
    const Response list = get("/hGetScoreList.asp");
    EXPECT_NE(list.body->find("<td>O&#39;Brien Zoë</td>"), std::string::npos) << *list.body;
    EXPECT_EQ(list.body->find("class=\"new\""), std::string::npos);
    // Following the redirect marks the row: rank 1, with id "new" for the anchor and "(new)" after
    // the name.
    const Response marked = get(location);
    EXPECT_NE(marked.body->find("<tr class=\"new\" id=\"new\"><td class=\"n\">1</td><td>O&#39;Brien Zoë <em>(new)</em>"),
              std::string::npos)
        << *marked.body;

    // The same form again: refused, nothing added.
    EXPECT_EQ(post(form(12, token, "Someone Else")).status, 409);
    EXPECT_EQ(store_->allEntries().size(), 1u);
}

TEST_P(Handler, RefusedFormsStoreNothing)
{
    const std::string token = tokenIn(get("/hGetScore.asp?score=W1039I11L84O12"));
    // Decodes the genuine token's fields, so that copies of them can be altered and signed again
    // below.
    Token fields = checkToken(secret_, token, 12, now_).token;
    Token expired = fields;
    // Expires one second before the site's clock, while still signed with the site's own secret.
    expired.expires = std::chrono::duration_cast<std::chrono::seconds>(now_.time_since_epoch()).count() - 1;
    Token otherScore = fields;
    otherScore.score = 4000;
    Secret otherKey;
    otherKey.fill(1);
    // The genuine score and token; each case adds its own name, or fields of its own.
    const std::string good = "score=W1039I11L84O12&token=" + encode(token);

    struct Case {
        const char *name;
        std::string body;
        std::string type;
        int status;
        const char *says;
    };
    const std::string form = "application/x-www-form-urlencoded";
    // Name problems, a score that does not match the token, and a signature made with another key
    // are all 400s. A correctly signed but expired token is 410, and a body that is not a
    // urlencoded form is 415.
    const std::vector<Case> cases = {
        {"markup in the name", good + "&name=%3Cscript%3Ealert(1)%3C%2Fscript%3E", form, 400, "letters, digits"},
        {"SQL in the name", good + "&name=x%27%3B+DROP+TABLE+entries%3B--", form, 400, "letters, digits"},
        {"invalid UTF-8 in the name", good + "&name=Zo%EB", form, 400, "readable text"},
        {"overlong UTF-8 in the name", good + "&name=A%C0%AF", form, 400, "readable text"},
        {"empty name", good + "&name=+++", form, 400, "cannot be empty"},
        {"name too long", good + "&name=" + std::string(25, 'z'), form, 400, "too long"},
        {"score raised in the form", "score=W9015I3996L28000O4000&token=" + encode(token) + "&name=Ann", form, 400,
         "changed or lost after the page was sent"},
        {"score forged in the token", "score=W9015I3996L28000O4000&token=" + encode(signToken(otherKey, otherScore))
                                          + "&name=Ann", form, 400, "changed or lost after the page was sent"},
        {"expired token, correctly signed", "score=W1039I11L84O12&token=" + encode(signToken(secret_, expired)) + "&name=Ann",
         form, 410, "day is over"},
        {"no token", "score=W1039I11L84O12&name=Ann", form, 400, "not one of ours"},
        {"repeated name", good + "&name=Ann&name=Bob", form, 400, "not one of ours"},
        {"extra field", good + "&name=Ann&admin=1", form, 400, "not one of ours"},
        {"score zero", "score=W1015I0L0O0&token=" + encode(token) + "&name=Ann", form, 400, "does not check out"},
        {"code with leading zero", "score=W1039I11L84O012&token=" + encode(token) + "&name=Ann", form, 400,
         "does not check out"},
        {"malformed escape", good + "&name=%4", form, 400, "not one of ours"},
        {"not a form", good + "&name=Ann", "text/plain", 415, "did not arrive as a form"},
        {"multipart", good + "&name=Ann", "multipart/form-data; boundary=x", 415, "did not arrive as a form"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Response r = post(c.body, c.type);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.body->find(c.says), std::string::npos) << *r.body;
        // No refusal redirects.
        EXPECT_TRUE(r.header("Location").empty());
    }
    // Not one of the refused forms stored anything.
    EXPECT_TRUE(store_->allEntries().empty());

    // A refused name shows the form again, escaped, and the token still lists once.
    const Response again = post(good + "&name=%22%3E%3Cb%3E");
    // The refused name comes back in the form, escaped for the attribute.
    EXPECT_NE(again.body->find("value=\"&quot;&gt;&lt;b&gt;\""), std::string::npos) << *again.body;
    // A refusal does not use up the token: the page shows the same one, which then lists once and
    // conflicts after that.
    EXPECT_EQ(tokenIn(again), token);
    EXPECT_EQ(post(good + "&name=Ann").status, 303);
    EXPECT_EQ(post(good + "&name=Ann").status, 409);
    EXPECT_EQ(store_->allEntries().size(), 1u);
}

TEST_P(Handler, TheListRanksTheBestHundredTiesToTheEarlier)
{
    // 105 entries: streaks 1..105 with three ties at 50.
    for (int i = 1; i <= 105; ++i)
        store_->addEntry("t" + std::to_string(i), "p" + std::to_string(i), i);
    // Both ties are added after p50, so at a streak of 50 they rank after it, in the order they
    // were added.
    store_->addEntry("tie-a", "tieA", 50);
    store_->addEntry("tie-b", "tieB", 50);
    ASSERT_TRUE(site_->cache.refresh());
    const auto entries = site_->cache.entries();
    // The cache holds the best hundred entries, even though the store has 107.
    ASSERT_EQ(entries->size(), 100u);
    EXPECT_EQ(entries->front().streak, 105);
    // Ranks 56, 57, 58 hold the streak of 50: the first entry, then tieA, then tieB.
    EXPECT_EQ((*entries)[55].name, "p50");
    EXPECT_EQ((*entries)[56].name, "tieA");
    EXPECT_EQ((*entries)[57].name, "tieB");
    const std::string page = *get("/hGetScoreList.asp").body;
    // Counting on: 58 entries at streak 50 or above, plus streaks 49 down to 8 (42 entries), make
    // exactly 100, so p8 is rank 100 and p7 is left out.
    EXPECT_NE(page.find("<td class=\"n\">100</td><td>p8</td>"), std::string::npos);
    EXPECT_EQ(page.find("<td>p7</td>"), std::string::npos);
    // An entry below the hundredth is still recorded: the marked page says so.
    const std::string low = *get("/hGetScoreList.asp?new=1").body;
    EXPECT_NE(low.find("shows only the best 100"), std::string::npos);

    // Hiding takes an entry off once the list is refreshed.
    ASSERT_TRUE(store_->hideEntry(105));
    site_->cache.refresh();
    EXPECT_EQ(site_->cache.entries()->front().streak, 104);
}

TEST_P(Handler, TheWordOfTheDayChangesWithTheDateOnly)
{
    const auto day = std::chrono::hours(24);
    // One hour into a day 20000 days after the clock's epoch; 22 hours later is still the same
    // date.
    const Clock::time_point morning = Clock::time_point(std::chrono::hours(24 * 20000 + 1));
    EXPECT_EQ(wordOfTheDay(morning), wordOfTheDay(morning + std::chrono::hours(22)));
    std::set<int> seen;
    // Over 4877 consecutive days every number is in range and none repeats.
    for (int d = 0; d < 4877; ++d) {
        const int n = wordOfTheDay(morning + d * day);
        ASSERT_GE(n, 1);
        ASSERT_LE(n, 4877);
        seen.insert(n);
    }
    EXPECT_EQ(seen.size(), 4877u) << "every word once before any repeats";

    // Moving the site's clock a full day changes the advertisement page.
    now_ = morning;
    const std::string ad = *get("/qexAD.htm").body;
    EXPECT_NE(ad.find("<body class=\"ad\">"), std::string::npos);
    EXPECT_NE(ad.find("<a href=\"/\""), std::string::npos);
    now_ = morning + day;
    EXPECT_NE(*get("/qexAD.htm").body, ad);
}

TEST_P(Handler, StaticExportHoldsThePagesThatNeverChange)
{
    std::set<std::string> names;
    // staticFiles yields each path and its content; every file must be non-empty, and the set of
    // paths must match exactly.
    for (const auto &[name, content] : staticFiles(*site_)) {
        names.insert(name);
        EXPECT_FALSE(content.empty()) << name;
    }
    // The error pages lie apart, in errors/, where nginx reaches them only as error pages.
    EXPECT_EQ(names, (std::set<std::string>{"index.html", "hDetails.asp", "hHowToPlay.asp", "hWhatIsQEX.asp",
                                            "site.css", "docs/main-midround.png", "errors/400.html",
                                            "errors/403.html", "errors/404.html", "errors/413.html",
                                            "errors/429.html", "errors/500.html", "errors/502.html",
                                            "errors/503.html", "errors/504.html"}));
}

// Counts every call that reaches the store, to see which requests need it.
struct CountingStore final : Store {
    // Wraps another store, passes every call through to it, and counts the calls as they go.
    explicit CountingStore(Store &s) : inner(s) {}
    Store &inner;
    // Atomic, so a call made from a worker thread is still counted correctly.
    std::atomic<int> calls{0};
    Listing addEntry(const std::string &t, std::int64_t e, const std::string &n, int s) override
    {
        // The comma operator increments the count first, then makes the call and returns its
        // result.
        return ++calls, inner.addEntry(t, e, n, s);
    }
    std::vector<Entry> topEntries(int limit) override { return ++calls, inner.topEntries(limit); }
    std::int64_t highestId() override { return ++calls, inner.highestId(); }
    std::vector<Entry> allEntries() override { return ++calls, inner.allEntries(); }
    bool hideEntry(std::int64_t id) override { return ++calls, inner.hideEntry(id); }
    HideCount setHidden(const EntryFilter &f, bool h) override { return ++calls, inner.setHidden(f, h); }
    bool healthy() override { return ++calls, inner.healthy(); }
    // watch and stopWatching pass through without being counted.
    void watch(std::function<void()> changed) override { inner.watch(std::move(changed)); }
    void stopWatching() override { inner.stopWatching(); }
    void forgetExpired() override { ++calls, inner.forgetExpired(); }
    std::vector<StoredKey> signingKeys() override { return ++calls, inner.signingKeys(); }
    void ensureSigningKey(const std::optional<Secret> &legacy) override { ++calls, inner.ensureSigningKey(legacy); }
    std::int64_t rotateSigningKey() override { return ++calls, inner.rotateSigningKey(); }
};

// respond either returns a finished Response or a StoreWork to run later. Deciding which must
// never touch the store.
TEST_P(Handler, PagesThatNeedNoStoreAnswerAtOnceAndTheRestBecomeStoreWork)
{
    store_->addEntry("t1", "Ann", 7);
    CountingStore counting(*store_);
    Site site(counting, secret_, "png");
    site.now = [this] { return now_; };
    // Filling the cache and fetching a token both touch the store, so the count is reset only
    // after them.
    ASSERT_TRUE(site.cache.refresh());
    const std::string token = tokenIn(handle(site, Request{"GET", "/hGetScore.asp?score=W1039I11L84O12", "", ""}));
    counting.calls = 0;

    struct Case {
        const char *name;
        Request request;
        bool storeWork;
    };
    // The refused form carries no token, so it is answered at once. Only the listing and the
    // health check need the store.
    const std::vector<Case> cases = {
        {"home page", {"GET", "/", "", ""}, false},
        {"how to play", {"GET", "/hHowToPlay.asp", "", ""}, false},
        {"style sheet", {"GET", "/site.css", "", ""}, false},
        {"word of the day", {"GET", "/qexAD.htm", "", ""}, false},
        {"score page with its form", {"GET", "/hGetScore.asp?score=W1039I11L84O12", "", ""}, false},
        {"cached list", {"GET", "/hGetScoreList.asp", "", ""}, false},
        {"list marked with a known id", {"GET", "/hGetScoreList.asp?new=1", "", ""}, false},
        {"unknown page", {"GET", "/nowhere", "", ""}, false},
        {"refused form", {"POST", "/hGetScore.asp", "application/x-www-form-urlencoded", "score=W1039I11L84O12&name=Bo"}, false},
        {"listing", {"POST", "/hGetScore.asp", "application/x-www-form-urlencoded", form(12, token, "Bo")}, true},
        {"health", {"GET", "/healthz", "", ""}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Reply reply = respond(site, c.request);
        // Checks which kind of reply came back, and that not a single store call was made while
        // deciding it.
        EXPECT_EQ(std::holds_alternative<StoreWork>(reply), c.storeWork);
        EXPECT_EQ(counting.calls, 0) << "deciding must not touch the store";
    }
}

TEST_P(Handler, AMarkedListReadsTheStoreOnlyForANewerIdAtMostOnceASecond)
{
    const Listing first = store_->addEntry("t1", "Ann", 7);
    CountingStore counting(*store_);
    Site site(counting, secret_, "png");
    site.now = [this] { return now_; };
    ASSERT_TRUE(site.cache.refresh());
    // After the refresh, the cache knows the id of the single entry.
    EXPECT_EQ(site.cache.highestKnown(), first.id);
    // Makes one request and returns the number of store calls it took; the marked list answers 200
    // even for an id it does not know.
    const auto reads = [&](const std::string &target) {
        counting.calls = 0;
        const Response r = handle(site, Request{"GET", target, "", ""});
        EXPECT_EQ(r.status, 200);
        return counting.calls.load();
    };
    const std::string unknown = "/hGetScoreList.asp?new=" + std::to_string(first.id + 1000);

    // A flood of made-up ids: one read, then none for the rest of that second.
    EXPECT_GT(reads(unknown), 0);
    int later = 0;
    // Forty other unknown ids within the same second read nothing.
    for (int i = 0; i < 40; ++i)
        later += reads("/hGetScoreList.asp?new=" + std::to_string(first.id + 2000 + i));
    EXPECT_EQ(later, 0);
    // At 999 ms the second has not yet passed, and at 1000 ms the store is read again.
    now_ += std::chrono::milliseconds(999);
    EXPECT_EQ(reads(unknown), 0);
    now_ += std::chrono::milliseconds(1);
    EXPECT_GT(reads(unknown), 0) << "a second later the store is read again";

    // Ids this instance knows never read again, whenever they come.
    now_ += std::chrono::seconds(5);
    EXPECT_EQ(reads("/hGetScoreList.asp?new=" + std::to_string(first.id)), 0);

    // An entry listed through another instance: its id is above the highest known here, so the
    // marked list reads the store and shows it marked.
    now_ += std::chrono::seconds(5);
    // Added straight to the store, bypassing this site, as a listing through another instance
    // would be.
    const Listing elsewhere = store_->addEntry("t2", "Bea", 9);
    counting.calls = 0;
    const Response marked = handle(site, Request{"GET", "/hGetScoreList.asp?new=" + std::to_string(elsewhere.id), "", ""});
    EXPECT_GT(counting.calls, 0);
    EXPECT_NE(marked.body->find("<td>Bea <em>(new)</em>"), std::string::npos) << *marked.body;
    // Reading the newer entry raises the highest id this site knows.
    EXPECT_EQ(site.cache.highestKnown(), elsewhere.id);
}

// A form naming a key this instance has not read is worth one read of the store, made by a
// store worker; forged key ids cannot make the threads that serve connections wait for it.
TEST_P(Handler, AFormNamingAnUnknownKeyReadsTheKeysOnAStoreWorkerAtMostOnceASecond)
{
    // Creates the store's signing key, with no earlier secret to carry over.
    store_->ensureSigningKey(std::nullopt);
    CountingStore counting(*store_);
    // Built without a secret, the site signs and checks tokens with the keys it reads from the
    // store.
    Site site(counting, "png");
    site.now = [this] { return now_; };
    ASSERT_TRUE(site.keys.refresh());
    const std::string issued = tokenIn(handle(site, Request{"GET", "/hGetScore.asp?score=W1039I11L84O12", "", ""}));
    Token forged = checkToken(site.keys.lookup(), issued, 12, now_).token;
    const Secret current = site.keys.current()->secret;
    // Re-signs the decoded token with the current secret under another key id. Changing the first
    // character of the id gives every forged form an id of its own.
    const auto post = [&](std::int64_t keyId, char idChar) {
        Token t = forged;
        t.keyId = keyId;
        t.id[0] = idChar;
        return respond(site, Request{"POST", "/hGetScore.asp", "application/x-www-form-urlencoded",
                                     form(12, signToken(current, t), "Ann")});
    };
    counting.calls = 0;
    // The first unknown key id is not refused at once: it becomes StoreWork that will read the
    // keys.
    Reply first = post(forged.keyId + 100, 'a');
    ASSERT_TRUE(std::holds_alternative<StoreWork>(first)) << "an unknown newer key is read once";
    EXPECT_EQ(counting.calls, 0) << "deciding must not touch the store";
    // Within the same second, further unknown key ids are refused at once with a 422, without
    // touching the store.
    for (int i = 0; i < 40; ++i) {
        const Reply later = post(forged.keyId + 200 + i, 'b');
        ASSERT_TRUE(std::holds_alternative<Response>(later));
        EXPECT_EQ(std::get<Response>(later).status, 422);
    }
    EXPECT_EQ(counting.calls, 0);
    // Running the deferred work is what reads the store, and the key is still unknown after it.
    const Response read = std::get<StoreWork>(first)();
    EXPECT_EQ(read.status, 422) << "still unknown after the read: the key is gone";
    EXPECT_GT(counting.calls, 0);
    // A second later an unknown key again earns one read.
    now_ += std::chrono::seconds(1);
    EXPECT_TRUE(std::holds_alternative<StoreWork>(post(forged.keyId + 300, 'c'))) << "a second later, once more";
}

// Two instances that share nothing but the store: each signs with the store's current key and
// checks every key either signed with; each refusal tells what happened, in its own page.
TEST_P(Handler, FormsSignedWithTheStoresKeysListOnEveryInstance)
{
    const auto seconds = [](Clock::time_point t) {
        return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
    };
    // Opening a second connection and calling ensureSigningKey again adds no key: the store still
    // has exactly one.
    store_->ensureSigningKey(std::nullopt);
    auto otherStore = openAnother();
    otherStore->ensureSigningKey(std::nullopt);
    ASSERT_EQ(store_->signingKeys().size(), 1u) << "the second instance takes the first one's key";
    Site first(*store_, "png");
    Site second(*otherStore, "png");
    // Both sites share one clock, so moving now_ moves both.
    second.now = first.now = [this] { return now_; };
    const auto getOn = [](Site &site) { return tokenIn(handle(site, Request{"GET", "/hGetScore.asp?score=W1039I11L84O12", "", ""})); };
    const auto postOn = [this](Site &site, const std::string &token) {
        return handle(site, Request{"POST", "/hGetScore.asp", "application/x-www-form-urlencoded", form(12, token, "Ann")});
    };

    const std::string issued = getOn(first);
    // New tokens carry the "v2." prefix, under which they name their key.
    ASSERT_EQ(issued.rfind("v2.", 0), 0u) << issued;
    EXPECT_EQ(postOn(second, issued).status, 303) << "issued by one, listed through the other";
    // Once listed, the token conflicts on both instances, because both check the same store.
    EXPECT_EQ(postOn(first, issued).status, 409);
    EXPECT_EQ(postOn(second, issued).status, 409);

    // A rotation made elsewhere: the new key signs on both once read, the old one still lists.
    const std::string beforeRotation = getOn(second);
    auto operatorStore = openAnother();
    const std::int64_t newKey = operatorStore->rotateSigningKey();
    const std::int64_t oldKey = checkToken(first.keys.lookup(), beforeRotation, 12, now_).token.keyId;
    EXPECT_NE(oldKey, newKey);
    // This site has not refreshed its keys since the rotation, so it still signs with the old key.
    const std::string afterRotation = getOn(first); // not read yet: still the old key
    EXPECT_EQ(checkToken(first.keys.lookup(), afterRotation, 12, now_).token.keyId, oldKey);
    ASSERT_TRUE(first.keys.refresh());
    const std::string newlySigned = getOn(first);
    EXPECT_EQ(checkToken(first.keys.lookup(), newlySigned, 12, now_).token.keyId, newKey);
    // Moves past the once-a-second limit, so the second instance may read the keys when it meets
    // the new key.
    now_ += std::chrono::seconds(1); // the keys are read at most once a second
    EXPECT_EQ(postOn(second, newlySigned).status, 303) << "a key the other instance has not read yet is read on use";
    EXPECT_EQ(postOn(second, beforeRotation).status, 303) << "the key before stays valid";

    Token fields = checkToken(first.keys.lookup(), newlySigned, 12, now_).token;
    Token unknownKey = fields;
    unknownKey.keyId = newKey + 1000;
    // Swapping between 'a' and 'b' guarantees a first character different from the used token's,
    // so the case is not refused as already used. The next two tokens do the same with the second
    // and third characters.
    unknownKey.id[0] = unknownKey.id[0] == 'a' ? 'b' : 'a';
    Token unknownKeyExpired = unknownKey;
    unknownKeyExpired.expires = seconds(now_) - 1;
    Token farAhead = fields;
    // Expires 120 seconds later than any token issued now could.
    farAhead.expires = seconds(now_ + kTokenLifetime) + 120;
    farAhead.id[1] = farAhead.id[1] == 'a' ? 'b' : 'a';
    const Secret current = first.keys.current()->secret;
    // The site's clock says valid, the database's clock says expired: the database decides.
    Token expiredByTheStore = fields;
    expiredByTheStore.id[2] = expiredByTheStore.id[2] == 'a' ? 'b' : 'a';
    // Expires five seconds before the real clock. The case sets the site's clock an hour earlier,
    // so only the store can see that it has expired.
    expiredByTheStore.expires = seconds(Clock::now()) - 5;

    struct Case {
        const char *name;
        std::string token;
        Clock::time_point at;
        int status;
        const char *says;
    };
    const std::vector<Case> cases = {
        {"already used", newlySigned, now_, 409, "has been used"},
        {"signed with a key that is gone", signToken(current, unknownKey), now_, 422, "replaced the key"},
        {"expired, its key gone too", signToken(current, unknownKeyExpired), now_, 410, "day is over"},
        {"valid for longer than a lifetime", signToken(current, farAhead), now_, 422, "clock set wrong"},
        {"expired by the store's clock", signToken(current, expiredByTheStore), now_ - std::chrono::hours(1), 410, "day is over"},
        {"altered", newlySigned.substr(0, newlySigned.size() - 1) + (newlySigned.back() == '0' ? "1" : "0"), now_, 400,
         "changed or lost"},
    };
    // Records how many entries exist now, to show that none of the refusals below adds one.
    const std::size_t listed = store_->allEntries().size();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        now_ = c.at;
        const Response r = postOn(second, c.token);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.body->find(c.says), std::string::npos) << *r.body;
        // Whatever the cause, no refusal tells the player that they changed something.
        EXPECT_EQ(r.body->find("you changed"), std::string::npos);
    }
    EXPECT_EQ(store_->allEntries().size(), listed);
}

// Forms signed with the secret file of an earlier version still list after the upgrade.
TEST_P(Handler, FormsFromBeforeTheUpgradeStillList)
{
    // A token signed directly with the secret carries the older "v1." prefix.
    const std::string old = issueToken(secret_, 12, now_);
    ASSERT_EQ(old.rfind("v1.", 0), 0u);
    // Passing the old secret to ensureSigningKey lets the store's keys check v1 tokens as well.
    store_->ensureSigningKey(secret_);
    Site site(*store_, "png");
    site.now = [this] { return now_; };
    site.keys.refresh();
    const Response r = handle(site, Request{"POST", "/hGetScore.asp", "application/x-www-form-urlencoded", form(12, old, "Ann")});
    // The form signed before the upgrade still lists.
    EXPECT_EQ(r.status, 303) << *r.body;
    const std::string fresh = tokenIn(handle(site, Request{"GET", "/hGetScore.asp?score=W1039I11L84O12", "", ""}));
    EXPECT_EQ(fresh.rfind("v2.", 0), 0u) << "new forms name their key";
}

// Every test runs once per engine, and the engine name is used as the suffix of the test's name.
INSTANTIATE_TEST_SUITE_P(Engines, Handler, testing::Values("sqlite", "postgresql"),
                         [](const testing::TestParamInfo<std::string> &info) { return info.param; });

} // namespace
