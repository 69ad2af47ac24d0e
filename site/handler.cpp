#include "handler.h"

#include "pages.h"

#include <words/rawentry.h>

#include <algorithm>
#include <set>

namespace qex::site {

namespace {

constexpr const char *kRetryAfterSeconds = "5";

std::shared_ptr<const std::string> shared(std::string text)
{
    return std::make_shared<const std::string>(std::move(text));
}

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

Response problemPage(int status, const std::string &title, const std::string &words)
{
    return html(status, pages::problem(title, words), "no-store");
}

Response unavailable()
{
    Response r = problemPage(503, "Back in a moment",
                             "The high-score list cannot be reached just now. Nothing was lost: please try again in a "
                             "few seconds.");
    r.headers.emplace_back("Retry-After", kRetryAfterSeconds);
    return r;
}

Response notWritable()
{
    Response r = problemPage(503, "The list cannot take new entries just now",
                             "The high-score list is full or closed for writing at the moment, so your name was not "
                             "recorded and nothing was changed. Please try again later; your score page stays valid "
                             "for a day.");
    r.headers.emplace_back("Retry-After", "60");
    return r;
}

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

bool onlyKeys(const std::map<std::string, std::string> &fields, std::initializer_list<const char *> keys)
{
    if (fields.size() != keys.size())
        return false;
    for (const char *k : keys)
        if (!fields.count(k))
            return false;
    return true;
}

Response scoreGet(Site &site, const std::string &query)
{
    const auto fields = queryFields(query);
    if (!fields || !onlyKeys(*fields, {"score"}))
        return badCode();
    const std::string &code = fields->at("score");
    const auto score = decodeScoreCode(code);
    if (!score)
        return badCode();
    std::string token;
    if (*score > 0) {
        const auto key = site.keys.current();
        if (!key)
            return unavailable();
        token = issueToken(*key, *score, site.now());
    }
    return html(200, pages::scorePage(*score, code, token), "no-store");
}

Response scorePost(Site &site, const Request &request)
{
    std::string type = request.contentType.substr(0, request.contentType.find(';'));
    while (!type.empty() && type.back() == ' ')
        type.pop_back();
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (type != "application/x-www-form-urlencoded")
        return problemPage(415, "That form did not arrive as a form",
                           "Please send your name with the form on the score page.");
    const auto fields = parseForm(request.body);
    if (!fields || !onlyKeys(*fields, {"score", "token", "name"}))
        return problemPage(400, "That form is not one of ours",
                           "The form arrived with fields missing, repeated or added. Please open your score page again "
                           "from the game.");
    const std::string &code = fields->at("score");
    const auto score = decodeScoreCode(code);
    if (!score || *score < 1)
        return badCode();
    const TokenCheck token = checkToken(site.keys.lookup(), fields->at("token"), *score, site.now());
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
    const NameCheck name = checkName(fields->at("name"));
    if (name.problem != NameProblem::None) {
        // Show the form again; the token is not used up until a listing succeeds.
        const std::string typed = isValidUtf8(fields->at("name")) ? fields->at("name") : std::string();
        return html(400, pages::scorePage(*score, code, fields->at("token"), describe(name.problem), typed), "no-store");
    }
    const Listing listing = site.store.addEntry(token.token.id, token.token.expires, name.name, *score);
    if (listing.result == ListingResult::Expired)
        return expiredForm();
    if (listing.result == ListingResult::TokenUsed)
        return problemPage(409, "This score is already on the list",
                           "Each score form puts one name on the list, and this one has been used. See the high-score "
                           "list for your entry.");
    site.cache.refresh();
    Response r = html(303, pages::problem("Listed", "Your name is on the list."), "no-store");
    r.headers.emplace_back("Location", "/hGetScoreList.asp?new=" + std::to_string(listing.id));
    return r;
}

Response scoreList(Site &site, const std::string &query)
{
    std::optional<std::int64_t> marked;
    if (!query.empty()) {
        const auto fields = queryFields(query);
        if (!fields || !onlyKeys(*fields, {"new"}))
            return problemPage(400, "Not an address of this list", "The list takes no such query.");
        const std::string &id = fields->at("new");
        if (id.empty() || id.size() > 18 || id.front() == '0'
            || !std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return problemPage(400, "Not an address of this list", "The list takes no such query.");
        marked = std::stoll(id);
    }
    if (!site.cache.loaded() && !site.cache.refresh())
        return unavailable();
    if (!marked)
        return html(200, site.cache.page());
    // Behind a proxy the listing may have been stored by another instance whose notice has not
    // reached this one yet: read the list once more rather than show it without the new entry.
    auto entries = site.cache.entries();
    if (std::none_of(entries->begin(), entries->end(), [&](const Entry &e) { return e.id == *marked; })
        && site.cache.refresh())
        entries = site.cache.entries();
    return html(200, pages::scoreList(*entries, marked));
}

Response healthz(Site &site)
{
    Response r;
    r.contentType = "text/plain; charset=utf-8";
    r.headers.emplace_back("Cache-Control", "no-store");
    if (site.store.healthy()) {
        r.body = shared("ok\n");
    } else {
        r.status = 503;
        r.body = shared("store unreachable\n");
        r.headers.emplace_back("Retry-After", kRetryAfterSeconds);
    }
    return r;
}

// A path that climbs out of where it starts, once decoded: refused whatever it names.
bool climbs(const std::string &path)
{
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

Response route(Site &site, const Request &request)
{
    const std::string &target = request.target;
    if (target.empty() || target.front() != '/')
        return problemPage(400, "Bad request", "That address is not one this site understands.");
    const std::size_t q = target.find('?');
    const std::string rawPath = target.substr(0, q);
    const std::string query = q == std::string::npos ? std::string() : target.substr(q + 1);
    const auto path = decodePath(rawPath);
    if (!path || climbs(*path) || path->find("//") != std::string::npos)
        return problemPage(400, "Bad request", "That address is not one this site understands.");

    const bool get = request.method == "GET" || request.method == "HEAD";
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
    if (*path == "/" || *path == "/index.html")
        return html(200, site.home, "public, max-age=300");
    if (*path == "/hDetails.asp")
        return html(200, site.about, "public, max-age=300");
    if (*path == "/hHowToPlay.asp")
        return html(200, site.howToPlay, "public, max-age=300");
    if (*path == "/hWhatIsQEX.asp")
        return html(200, site.whatIsQex, "public, max-age=300");
    if (*path == "/qexAD.htm") {
        const words::RawEntry entry = words::rawEntry(wordOfTheDay(site.now()));
        std::string definition = encodeUtf8(entry.definition);
        definition.erase(0, definition.find_first_not_of(' '));
        return html(200, pages::adPage(encodeUtf8(entry.word), definition), "public, max-age=600");
    }
    if (*path == "/site.css") {
        Response r = html(200, site.css, "public, max-age=300");
        r.contentType = "text/css; charset=utf-8";
        return r;
    }
    if (*path == "/docs/main-midround.png" && !site.screenshot->empty()) {
        Response r;
        r.contentType = "image/png";
        r.body = site.screenshot;
        r.headers.emplace_back("Cache-Control", "public, max-age=86400");
        return r;
    }
    if (*path == "/healthz")
        return healthz(site);
    return html(404, site.notFound, "no-cache");
}

} // namespace

std::string Response::header(const std::string &name) const
{
    for (const auto &[k, v] : headers)
        if (k == name)
            return v;
    return {};
}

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
    try {
        entries = store_.topEntries(kListSize);
    } catch (const std::exception &) {
        return false;
    }
    auto list = std::make_shared<const std::vector<Entry>>(std::move(entries));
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
    return entries_;
}

std::shared_ptr<const std::string> ListCache::page() const
{
    std::lock_guard lock(mutex_);
    return page_;
}

bool ListCache::loaded() const
{
    std::lock_guard lock(mutex_);
    return page_ != nullptr;
}

int wordOfTheDay(Clock::time_point now)
{
    const auto days = std::chrono::duration_cast<std::chrono::hours>(now.time_since_epoch()).count() / 24;
    // The count of entries is prime: stepping by a fixed stride visits every entry before any
    // repeats.
    constexpr long long kCount = words::kCount;
    constexpr long long kStride = 2671;
    return int(((days % kCount + kCount) % kCount * kStride) % kCount) + 1;
}

Site::Site(Store &s, std::string png) : Site(s, std::nullopt, std::move(png)) {}

Site::Site(Store &s, const Secret &key, std::string png) : Site(s, std::optional<Secret>(key), std::move(png)) {}

Site::Site(Store &s, const std::optional<Secret> &fixedKey, std::string png)
    : store(s), keys(s, fixedKey), cache(s), screenshot(shared(std::move(png))), home(shared(pages::home())),
      about(shared(pages::about())), howToPlay(shared(pages::howToPlay())), whatIsQex(shared(pages::whatIsQex())),
      notFound(shared(pages::notFound())), css(shared(pages::styleSheet()))
{
}

Response handle(Site &site, const Request &request)
{
    try {
        return route(site, request);
    } catch (const StoreUnavailable &) {
        return unavailable();
    } catch (const StoreNotWritable &) {
        return notWritable();
    } catch (const std::exception &) {
        return problemPage(500, "Something went wrong here",
                           "The site could not answer this request. Nothing was recorded; please try again.");
    }
}

std::vector<std::pair<std::string, std::string>> staticFiles(const Site &site)
{
    std::vector<std::pair<std::string, std::string>> files = {
        {"index.html", *site.home},       {"hDetails.asp", *site.about}, {"hHowToPlay.asp", *site.howToPlay},
        {"hWhatIsQEX.asp", *site.whatIsQex}, {"404.html", *site.notFound}, {"site.css", *site.css},
    };
    if (!site.screenshot->empty())
        files.emplace_back("docs/main-midround.png", *site.screenshot);
    return files;
}

} // namespace qex::site
