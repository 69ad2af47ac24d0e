/*
 * Turns one HTTP request into one response for the score site. route checks and decodes the
 * target, then sends it to the score page (GET or POST), the high-score list, a static page, the
 * word-of-the-day page or the health check. A handler returns a Reply that is either a finished
 * Response or StoreWork, a closure that touches the store; handle runs that closure at once on the
 * calling thread. Store failures inside such work become pages through guarded and failurePage.
 * Site holds the store, the signing keys, the ListCache of the rendered list, the ListingLimits
 * that ration new names and the pages built once at construction.
 */
#include "handler.h"

#include "pages.h"

#include <words/rawentry.h>

#include <arpa/inet.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace qex::site {

namespace {

// Seconds a client is told to wait on the "back in a moment" and health-check 503s; the
// not-writable page asks for 60 instead.
constexpr const char *kRetryAfterSeconds = "5";

// Page bodies are held as shared immutable strings, so a page built once can be handed to any
// number of responses by pointer.
std::shared_ptr<const std::string> shared(std::string text)
{
    return std::make_shared<const std::string>(std::move(text));
}

// Sets only the status, the body and one Cache-Control header; the content type stays whatever
// Response declares by default.
Response html(int status, std::shared_ptr<const std::string> body, const char *cache = "no-cache")
{
    Response r;
    r.status = status;
    r.body = std::move(body);
    r.headers.emplace_back("Cache-Control", cache);
    return r;
}

Response html(int status, std::string body, const char *cache = "no-cache")
{
    return html(status, shared(std::move(body)), cache);
}

// The first line of a store's message, cut short: a database's later lines (DETAIL, a
// failing row) may quote what a player typed, which the log never keeps.
std::string firstLine(const std::string &message)
{
    // With no newline, find gives npos and substr keeps the whole message. A 250-character first
    // line becomes its first 200 characters plus "...", 203 in all; an empty first line becomes
    // "no message".
    std::string line = message.substr(0, message.find('\n'));
    if (line.size() > 200)
        line = line.substr(0, 200) + "...";
    return line.empty() ? "no message" : line;
}

// A 503 for a store that answers but refuses writes: the client waits a minute rather than five
// seconds, and the cause goes only to the log, not to the page.
Response notWritable(std::string cause)
{
    Response r = problemPage(503, "The list cannot take new entries just now",
                             "The high-score list is full or closed for writing at the moment, so your name was not "
                             "recorded and nothing was changed. Please try again later; your score page stays valid "
                             "for a day.");
    r.headers.emplace_back("Retry-After", "60");
    r.cause = std::move(cause);
    return r;
}

// SiteBusy means the site-wide ceiling refused; every other verdict gets the per-address text.
// std::max keeps Retry-After at one second or more.
Response tooManyListings(const ListingLimits::Answer &answer)
{
    Response r = answer.verdict == ListingLimits::Verdict::SiteBusy
        ? problemPage(429, "The list is busy just now",
                      "The list is taking in more names than usual at the moment, so yours was not recorded yet. "
                      "Please send the form again in a minute or two; your score page stays valid for a day.")
        : problemPage(429, "Too many names from your address",
                      "Several names were put on the list from your network address in the last few minutes, so this "
                      "one was not recorded yet. Please send the form again in a minute; your score page stays valid "
                      "for a day.");
    r.headers.emplace_back("Retry-After", std::to_string(std::max(1, answer.retryAfter)));
    return r;
}

// Answer for a score query with missing, extra or repeated fields, or a code that does not decode.
Response badCode()
{
    return problemPage(400, "That score code does not check out",
                       "The address of this page carries a code made from your score, and this one is not a code the "
                       "game makes: a part of it is missing, changed or out of range. Please open the page again from "
                       "the game, with Submit your score, instead of typing its address.");
}

Response expiredForm()
{
    return problemPage(410, "This form has expired",
                       "A score form is valid for a day, and this one's day is over. Please open your score page "
                       "again from the game: it gives you a new form.");
}

// allow names the methods this path does take, as the 405 status requires.
Response methodNotAllowed(const char *allow)
{
    Response r = problemPage(405, "Not done here", "This page cannot be used that way.");
    r.headers.emplace_back("Allow", allow);
    return r;
}

// A query's fields, strictly: nothing when malformed or a key repeats.
std::optional<std::map<std::string, std::string>> queryFields(const std::string &query)
{
    return parseForm(query);
}

// True only when the map holds exactly the listed keys. Map keys are unique, so equal sizes plus
// every listed key present rule out extras: {score, token} checked against {"score"} fails on size
// alone.
bool onlyKeys(const std::map<std::string, std::string> &fields, std::initializer_list<const char *> keys)
{
    if (fields.size() != keys.size())
        return false;
    for (const char *k : keys)
        if (!fields.count(k))
            return false;
    return true;
}

// The page for the exception being handled: the store's failures have theirs, anything else
// is a 500. The cause goes to the log.
Response failurePage()
{
    // Rethrows the exception now in flight to sort it by type, so this must only be called from
    // inside a catch block. The store's own types are caught before std::exception so they keep
    // their own pages; an exception not derived from std::exception is not caught here.
    try {
        throw;
    } catch (const StoreUnavailable &e) {
        return unavailable(firstLine(e.what()));
    } catch (const StoreNotWritable &e) {
        return notWritable(firstLine(e.what()));
    } catch (const std::exception &e) {
        Response r = problemPage(500, "Something went wrong here",
                                 "The site could not answer this request. Nothing was recorded; please try again.");
        r.cause = firstLine(e.what());
        return r;
    }
}

// Store work with the store's failures turned into their pages.
StoreWork guarded(StoreWork work)
{
    // The work is moved into the new closure, and its exceptions become pages only when that
    // closure runs, not when guarded is called.
    return [work = std::move(work)]() -> Response {
        try {
            return work();
        } catch (const std::exception &) {
            return failurePage();
        }
    };
}

// The query must be exactly score=<code>. Score 0 needs no signed token, so its page is built at
// once; any other score needs the current signing key.
Reply scoreGet(Site &site, const std::string &query)
{
    const auto fields = queryFields(query);
    if (!fields || !onlyKeys(*fields, {"score"}))
        return badCode();
    const std::string &code = fields->at("score");
    const auto score = decodeScoreCode(code);
    if (!score)
        return badCode();
    // code is copied into the lambda because fields dies when this function returns while the
    // deferred work may run later; site is held by reference and must outlive the reply.
    const auto page = [&site, code, score = *score](const std::optional<SigningKey> &key) {
        if (score == 0)
            return html(200, pages::scorePage(score, code, {}), "no-store");
        if (!key)
            return unavailable("no signing key has been read from the store yet");
        return html(200, pages::scorePage(score, code, issueToken(*key, score, site.now())), "no-store");
    };
    // With a key already in memory no store work is needed; otherwise current() runs inside
    // guarded work, so a store that cannot be read gives a page instead of an exception.
    if (*score == 0 || site.keys.currentKnown())
        return page(site.keys.currentKnown());
    // Only until the store has answered once: the key reader keeps the keys from then on.
    return guarded([&site, page] { return page(site.keys.current()); });
}

Reply scorePost(Site &site, const Request &request)
{
    // Media type without its parameters, trailing spaces dropped and lowered:
    // "Application/X-WWW-Form-URLencoded ; charset=UTF-8" becomes
    // "application/x-www-form-urlencoded". Leading spaces are not removed.
    std::string type = request.contentType.substr(0, request.contentType.find(';'));
    while (!type.empty() && type.back() == ' ')
        type.pop_back();
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (type != "application/x-www-form-urlencoded")
        return problemPage(415, "That form did not arrive as a form",
                           "Please send your name with the form on the score page.");
    // Exactly score, token and name, each once; parseForm gives nothing for malformed or repeated
    // fields.
    const auto fields = parseForm(request.body);
    if (!fields || !onlyKeys(*fields, {"score", "token", "name"}))
        return problemPage(400, "That form is not one of ours",
                           "The form arrived with fields missing, repeated or added. Please open your score page again "
                           "from the game.");
    const std::string &code = fields->at("score");
    const auto score = decodeScoreCode(code);
    // A score of 0 is never given a token by scoreGet, so a posted 0 is treated like a bad code.
    if (!score || *score < 1)
        return badCode();
    // Checked against the keys already in memory, with no store read here.
    const TokenCheck token = checkToken(site.keys.knownLookup(), fields->at("token"), *score, site.now());
    // A key made on another instance since this one last read the keys: read them, on a store
    // worker, and take the form again.
    if (token.problem == TokenProblem::KeyGone && site.keys.mayReadFor(token.token.keyId, site.now()))
        return guarded([&site, request] {
            // A store that cannot say which keys exist cannot say this one is gone either: its
            // error gives the 503 page.
            site.keys.reload();
            // The copied request goes through handle again after the keys are reloaded. On this
            // second pass mayReadFor decides again; when it refuses, a token that is still KeyGone
            // reaches the 422 page below.
            return handle(site, request);
        });
    switch (token.problem) {
    case TokenProblem::None:
        break;
    case TokenProblem::Expired:
        return expiredForm();
    case TokenProblem::KeyGone:
        return problemPage(422, "This site can no longer check this form",
                           "Score forms are signed so that nobody can forge one, and this site has since replaced the "
                           "key that signed yours. That is our doing, not yours. Please open your score page again "
                           "from the game for a new form.");
    case TokenProblem::TooFarAhead:
        return problemPage(422, "This form carries a date that cannot be right",
                           "The form says it stays valid for longer than any form of this site does: a machine of "
                           "this site had its clock set wrong when it made the form. That is our doing, not yours. "
                           "Please open your score page again from the game for a new form.");
    case TokenProblem::Malformed:
    case TokenProblem::BadSignature:
    case TokenProblem::WrongScore:
        return problemPage(400, "This form was changed on its way",
                           "The form that arrived is not the one this site made: a part of it was changed or lost "
                           "after the page was sent, so it cannot list a score. Please open your score page again "
                           "from the game.");
    }
    // The name is checked only after the token passes, so name feedback is given only on a form
    // the site signed.
    const NameCheck name = checkName(fields->at("name"));
    if (name.problem != NameProblem::None) {
        // Show the form again; the token is not used up until a listing succeeds.
        const std::string typed = isValidUtf8(fields->at("name")) ? fields->at("name") : std::string();
        return html(400, pages::scorePage(*score, code, fields->at("token"), describe(name.problem), typed), "no-store");
    }
    // The allowance is taken only once the form, token and name have all passed, so rejected forms
    // spend none of it. clientGroup counts a whole IPv6 /64 as one client.
    const ListingLimits::Answer allowed = site.listingLimits.take(clientGroup(request.client), site.now());
    if (allowed.verdict != ListingLimits::Verdict::Allowed)
        return tooManyListings(allowed);
    // Everything the work needs is captured by copy, because fields and token end with this
    // function. addEntry's Expired and TokenUsed results get their own pages; any other result is
    // taken as listed.
    return guarded([&site, id = token.token.id, expires = token.token.expires, name = name.name, score = *score] {
        const Listing listing = site.store.addEntry(id, expires, name, score);
        if (listing.result == ListingResult::Expired)
            return expiredForm();
        if (listing.result == ListingResult::TokenUsed)
            return problemPage(409, "This score is already on the list",
                               "Each score form puts one name on the list, and this one has been used. See the "
                               "high-score list for your entry.");
        // The cache is reloaded before redirecting, so the list the browser is sent to already
        // holds the new entry.
        site.cache.refresh();
        // 303 makes the browser fetch the list with GET, so reloading that page does not send the
        // form again.
        Response r = html(303, pages::problem("Listed", "Your name is on the list."), "no-store");
        r.headers.emplace_back("Location", "/hGetScoreList.asp?new=" + std::to_string(listing.id));
        return r;
    });
}

Reply scoreList(Site &site, const std::string &query)
{
    std::optional<std::int64_t> marked;
    if (!query.empty()) {
        const auto fields = queryFields(query);
        if (!fields || !onlyKeys(*fields, {"new"}))
            return problemPage(400, "Not an address of this list", "The list takes no such query.");
        const std::string &id = fields->at("new");
        // One to eighteen digits with no leading zero: "0" and "007" are refused, and stoll cannot
        // overflow, since 999,999,999,999,999,999 stays below the int64 maximum of about 9.22e18.
        if (id.empty() || id.size() > 18 || id.front() == '0'
            || !std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return problemPage(400, "Not an address of this list", "The list takes no such query.");
        marked = std::stoll(id);
    }
    // Without a mark the prerendered shared page is served; with one, the list is rendered afresh
    // from the cached entries with that id marked.
    const auto show = [&site, marked] {
        if (!marked) {
            // A proxy in front may keep the list until this second ends, no longer (nginx counts
            // its cache's time in whole seconds: "1s" could mean almost two).
            Response r = html(200, site.cache.page());
            const auto second =
                std::chrono::duration_cast<std::chrono::seconds>(site.now().time_since_epoch()).count();
            // An "@" value is an absolute time in seconds since the epoch: a request at
            // 1,800,000,000.4 s sends "@1800000000", which expires the proxy's copy when that
            // second ends.
            r.headers.emplace_back("X-Accel-Expires", "@" + std::to_string(second));
            return r;
        }
        return html(200, pages::scoreList(*site.cache.entries(), marked));
    };
    // Before any successful read there is nothing to show, so the first read happens inside store
    // work, and a failed read gives the 503.
    if (!site.cache.loaded())
        return guarded([&site, show] { return site.cache.refresh() ? show() : unavailable("the list was never read and the store does not answer"); });
    // Behind a proxy the listing may have been stored by another instance whose notice has not
    // reached this one yet: read the list once more rather than show it without the new entry.
    if (marked && site.cache.mayReadFor(*marked, site.now()))
        return guarded([&site, show] {
            // refresh's result is not checked: if the reread fails, the list held from before is
            // shown.
            site.cache.refresh();
            return show();
        });
    return show();
}

Response healthzNow(Site &site);

// Deferred as store work because healthy() asks the store.
Reply healthz(Site &site)
{
    return guarded([&site] { return healthzNow(site); });
}

Response healthzNow(Site &site)
{
    Response r;
    r.contentType = "text/plain; charset=utf-8";
    r.headers.emplace_back("Cache-Control", "no-store");
    // The healthy branch leaves the status at Response's default.
    if (site.store.healthy()) {
        r.body = shared("ok\n");
    } else {
        r.status = 503;
        r.body = shared("store unreachable\n");
        r.headers.emplace_back("Retry-After", kRetryAfterSeconds);
        r.cause = "health check: the store does not answer";
    }
    return r;
}

// A path that climbs out of where it starts, once decoded: refused whatever it names.
bool climbs(const std::string &path)
{
    // Splits on '/' and checks each segment, including empty ones: "/a/../b" yields "", "a", ".."
    // and is refused. The loop also runs once with start equal to the size, so a trailing slash
    // gives a final empty segment, and ends when start passes the size.
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string_view segment(path.data() + start, end - start);
        if (segment == ".." || segment == ".")
            return true;
        start = end + 1;
    }
    return path.find('\\') != std::string::npos;
}

Reply route(Site &site, const Request &request)
{
    const std::string &target = request.target;
    if (target.empty() || target.front() != '/')
        return problemPage(400, "Bad request", "That address is not one this site understands.");
    // The query is split off before decoding, so an encoded %3F stays part of the path instead of
    // starting a query.
    const std::size_t q = target.find('?');
    const std::string rawPath = target.substr(0, q);
    const std::string query = q == std::string::npos ? std::string() : target.substr(q + 1);
    const auto path = decodePath(rawPath);
    if (!path || climbs(*path) || path->find("//") != std::string::npos)
        return problemPage(400, "Bad request", "That address is not one this site understands.");

    const bool get = request.method == "GET" || request.method == "HEAD";
    // Only this path takes POST; every other path refuses anything but GET and HEAD with a 405.
    if (*path == "/hGetScore.asp") {
        if (request.method == "POST")
            return scorePost(site, request);
        if (!get)
            return methodNotAllowed("GET, HEAD, POST");
        return scoreGet(site, query);
    }
    if (!get)
        return methodNotAllowed("GET, HEAD");
    if (*path == "/hGetScoreList.asp")
        return scoreList(site, query);
    for (const StaticPage &page : staticPages()) {
        const auto &content = site.*page.content;
        // A page whose content is empty is skipped, so a path whose content was never set ends at
        // the 404 below.
        if (page.path && *path == page.path && !content->empty()) {
            Response r = html(200, content, page.cacheControl);
            r.contentType = page.contentType;
            return r;
        }
    }
    if (*path == "/qexAD.htm") {
        const words::RawEntry entry = words::rawEntry(wordOfTheDay(site.now()));
        std::string definition = encodeUtf8(entry.definition);
        // Leading spaces are trimmed; a definition of only spaces makes find_first_not_of give
        // npos, and the erase empties the string.
        definition.erase(0, definition.find_first_not_of(' '));
        return html(200, pages::adPage(encodeUtf8(entry.word), definition), "public, max-age=600");
    }
    if (*path == "/healthz")
        return healthz(site);
    // Every other GET or HEAD path gets the prebuilt not-found page.
    return html(404, site.notFound, "no-cache");
}

} // namespace

// Problem pages are sent with no-store, so neither a browser nor a proxy keeps them.
Response problemPage(int status, const std::string &title, const std::string &words)
{
    return html(status, pages::problem(title, words), "no-store");
}

Response unavailable(std::string cause)
{
    Response r = problemPage(503, "Back in a moment",
                             "The high-score list cannot be reached just now. Nothing was lost: please try again in a "
                             "few seconds.");
    r.headers.emplace_back("Retry-After", kRetryAfterSeconds);
    r.cause = std::move(cause);
    return r;
}

// First header whose name matches exactly, case included; an absent header gives an empty string,
// which cannot be told apart from an empty value.
std::string Response::header(const std::string &name) const
{
    for (const auto &[k, v] : headers)
        if (k == name)
            return v;
    return {};
}

// Built once on first call and returned by reference; the same three headers are meant for every
// response.
const std::vector<std::pair<std::string, std::string>> &commonHeaders()
{
    static const std::vector<std::pair<std::string, std::string>> headers = {
        {"Content-Security-Policy",
         "default-src 'none'; style-src 'self'; img-src 'self'; form-action 'self'; base-uri 'none'; "
         "frame-ancestors 'none'"},
        {"X-Content-Type-Options", "nosniff"},
        {"Referrer-Policy", "no-referrer"},
    };
    return headers;
}

bool ListCache::refresh()
{
    // One reload at a time; a reader keeps whichever list it took.
    const std::uint64_t ask = ++asked_;
    std::lock_guard serial(refreshing_);
    if (covered_ >= ask)
        return true;
    const std::uint64_t covers = asked_.load();
    std::vector<Entry> entries;
    std::int64_t highest = 0;
    try {
        entries = store_.topEntries(kListSize);
        highest = store_.highestId();
    } catch (const std::exception &) {
        // On failure covered_ stays put, so later callers try the read again.
        return false;
    }
    std::int64_t known = highest_;
    // compare_exchange_weak reloads known on each failure, and the loop stops once highest_ is at
    // least highest, so concurrent refreshes can raise highest_ but never lower it.
    while (known < highest && !highest_.compare_exchange_weak(known, highest)) {
    }
    auto list = std::make_shared<const std::vector<Entry>>(std::move(entries));
    // The page is rendered before mutex_ is taken, so readers wait only for the two pointer swaps.
    auto page = shared(pages::scoreList(*list, std::nullopt));
    std::lock_guard lock(mutex_);
    entries_ = std::move(list);
    page_ = std::move(page);
    covered_ = covers;
    return true;
}

std::shared_ptr<const std::vector<Entry>> ListCache::entries() const
{
    std::lock_guard lock(mutex_);
    // The caller gets its own reference, so a list it holds outlives any later refresh that
    // replaces it.
    return entries_;
}

std::shared_ptr<const std::string> ListCache::page() const
{
    std::lock_guard lock(mutex_);
    return page_;
}

bool ListCache::mayReadFor(std::int64_t id, Clock::time_point now)
{
    // An id no higher than the highest already read is in the cache; only a higher one may cause a
    // reread, and then only when markedReads_ grants one at this time.
    if (id <= highest_)
        return false;
    return markedReads_.take(now);
}

bool ListCache::loaded() const
{
    std::lock_guard lock(mutex_);
    // True once any refresh has succeeded; a failed first read leaves it false.
    return page_ != nullptr;
}

int wordOfTheDay(Clock::time_point now)
{
    // Whole days since the clock's epoch. The double modulo maps negative days to a value from 0
    // to kCount-1 (day -1 gives kCount-1), and the final + 1 makes the result run from 1 to
    // kCount.
    const auto days = std::chrono::duration_cast<std::chrono::hours>(now.time_since_epoch()).count() / 24;
    // The count of entries is prime: stepping by a fixed stride visits every entry before any
    // repeats.
    constexpr long long kCount = words::kCount;
    constexpr long long kStride = 2671;
    return int(((days % kCount + kCount) % kCount * kStride) % kCount) + 1;
}

// Without a fixed key the key reader gets none, and keys come from the store.
Site::Site(Store &s, std::string png) : Site(s, std::nullopt, std::move(png)) {}

Site::Site(Store &s, const Secret &key, std::string png) : Site(s, std::optional<Secret>(key), std::move(png)) {}

// Each page is rendered once here and shared by every response that serves it.
Site::Site(Store &s, const std::optional<Secret> &fixedKey, std::string png)
    : store(s), keys(s, fixedKey), cache(s), screenshot(shared(std::move(png))), home(shared(pages::home())),
      about(shared(pages::about())), howToPlay(shared(pages::howToPlay())), whatIsQex(shared(pages::whatIsQex())),
      notFound(shared(pages::notFound())), css(shared(pages::styleSheet()))
{
}

Reply respond(Site &site, const Request &request)
{
    try {
        // Catches exceptions thrown while routing; work deferred as StoreWork catches its own
        // through guarded.
        return route(site, request);
    } catch (const std::exception &) {
        return failurePage();
    }
}

std::string clientGroup(const std::string &address)
{
    in6_addr v6{};
    if (::inet_pton(AF_INET6, address.c_str(), &v6) != 1)
        return address;
    if (IN6_IS_ADDR_V4MAPPED(&v6)) {
        char v4[INET_ADDRSTRLEN];
        return ::inet_ntop(AF_INET, &v6.s6_addr[12], v4, sizeof v4) ? std::string(v4) : address;
    }
    std::fill(std::begin(v6.s6_addr) + 8, std::end(v6.s6_addr), 0);
    char text[INET6_ADDRSTRLEN];
    return ::inet_ntop(AF_INET6, &v6, text, sizeof text) ? std::string(text) + "/64" : address;
}

// A value of zero turns that limit off, since take checks each only when above zero. Clients are
// forgotten, and started_ set false refills the site bucket at the next take.
void ListingLimits::configure(int perMinute, int perClientMinute)
{
    std::lock_guard lock(mutex_);
    perMinute_ = perMinute;
    perClientMinute_ = perClientMinute;
    started_ = false;
    clients_.clear();
}

// Tokens grow by elapsed seconds times the rate and never pass capacity; b.at always moves to now.
void ListingLimits::refill(Bucket &b, double capacity, double perSecond, Clock::time_point now)
{
    // A clock stepped back adds nothing, and takes nothing either.
    if (now > b.at)
        b.tokens = std::min(capacity, b.tokens + std::chrono::duration<double>(now - b.at).count() * perSecond);
    b.at = now;
}

ListingLimits::Answer ListingLimits::take(const std::string &client, Clock::time_point now)
{
    std::lock_guard lock(mutex_);
    const double siteRate = perMinute_ / 60.0, clientRate = perClientMinute_ / 60.0;
    if (!started_) {
        site_ = {double(perMinute_), now};
        started_ = true;
    }
    Bucket *own = nullptr;
    if (perClientMinute_ > 0) {
        // Forget clients whose allowance is whole again; they start whole when they return.
        if (clients_.size() >= 4096)
            for (auto it = clients_.begin(); it != clients_.end();) {
                refill(it->second, kClientBurst, clientRate, now);
                // Every entry is refilled to now first, so only clients whose bucket is full again
                // are dropped.
                it = it->second.tokens >= kClientBurst ? clients_.erase(it) : std::next(it);
            }
        // Still this many busy groups is an attack from a large network: the memory is worth
        // more than their allowances, and the site-wide ceiling still holds.
        if (clients_.size() >= 65536)
            clients_.clear();
        // A new client starts with a full burst; an existing one keeps its bucket and is refilled
        // to now.
        auto [it, fresh] = clients_.try_emplace(client, Bucket{kClientBurst, now});
        own = &it->second;
        refill(*own, kClientBurst, clientRate, now);
        if (own->tokens < 1)
            return {Verdict::ClientBusy, int(std::ceil((1 - own->tokens) / clientRate))};
    }
    if (perMinute_ > 0) {
        refill(site_, perMinute_, siteRate, now);
        if (site_.tokens < 1)
            return {Verdict::SiteBusy, int(std::ceil((1 - site_.tokens) / siteRate))};
        site_.tokens -= 1;
    }
    if (own)
        own->tokens -= 1;
    return {};
}

std::string errorPage(int status)
{
    // Standalone pages for statuses the proxy answers by itself; any status not listed gets a
    // generic text.
    switch (status) {
    case 400:
        return pages::problem("Bad request", "That request is not one this site understands.");
    case 403:
        return pages::problem("Not for the public", "That address serves this site's own machine only.");
    case 404:
        return pages::notFound();
    case 413:
        return pages::problem("Request too large", "The request was larger than this site accepts.");
    case 429:
        return pages::problem("Too many requests",
                              "Your address has sent more requests than this site answers at once. Please wait a "
                              "minute and try again; a score page stays valid for a day.");
    case 500:
        return pages::problem("Something went wrong here",
                              "The site could not answer this request. Nothing was recorded; please try again.");
    case 502:
    case 503:
    case 504:
        return pages::problem("Back in a moment",
                              "The site cannot answer just now. Nothing was lost: please try again in a few seconds.");
    default:
        return pages::problem("Something went wrong here", "The site could not answer this request.");
    }
}

Response handle(Site &site, const Request &request)
{
    // Deferred store work runs here, synchronously on the caller's thread, before the response is
    // returned.
    Reply reply = respond(site, request);
    if (auto *work = std::get_if<StoreWork>(&reply))
        return (*work)();
    return std::get<Response>(std::move(reply));
}

const std::vector<StaticPage> &staticPages()
{
    constexpr const char *kHtml = "text/html; charset=utf-8";
    // "/" has no file name, so staticFiles writes the home page only as index.html, while requests
    // for either path are served from memory.
    static const std::vector<StaticPage> table = {
        {"/", nullptr, &Site::home, kHtml, "public, max-age=300"},
        {"/index.html", "index.html", &Site::home, kHtml, "public, max-age=300"},
        {"/hDetails.asp", "hDetails.asp", &Site::about, kHtml, "public, max-age=300"},
        {"/hHowToPlay.asp", "hHowToPlay.asp", &Site::howToPlay, kHtml, "public, max-age=300"},
        {"/hWhatIsQEX.asp", "hWhatIsQEX.asp", &Site::whatIsQex, kHtml, "public, max-age=300"},
        {"/site.css", "site.css", &Site::css, "text/css; charset=utf-8", "public, max-age=300"},
        {"/docs/main-midround.png", "docs/main-midround.png", &Site::screenshot, "image/png", "public, max-age=86400"},
        {"/favicon.ico", "favicon.ico", &Site::favicon, "image/vnd.microsoft.icon", "public, max-age=86400"},
    };
    return table;
}

std::vector<std::pair<std::string, std::string>> staticFiles(const Site &site)
{
    std::vector<std::pair<std::string, std::string>> files;
    // Entries without a file name or with empty content are not written out.
    for (const StaticPage &page : staticPages())
        if (page.file && !(site.*page.content)->empty())
            files.emplace_back(page.file, *(site.*page.content));
    // For nginx's own answers (error_page): served by an internal location, never as content.
    for (const int status : kProxyErrorStatuses)
        files.emplace_back("errors/" + std::to_string(status) + ".html", errorPage(status));
    return files;
}

} // namespace qex::site
