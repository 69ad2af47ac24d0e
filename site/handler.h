#pragma once

// From a request to a response, with no network in sight: the routes, the score page, the
// listing and the cached list. The server (server.h) feeds it whatever HTTP delivered.
// Answers that need the store come back as work for the store's own threads, so that a
// database that stops answering never holds up the pages that do not need it.

#include "keys.h"
#include "rules.h"
#include "store.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace qex::site {

struct Request {
    std::string method;
    std::string target;
    std::string contentType;
    std::string body;
    std::string client; // the client's address as the server believes it; empty when unknown
};

struct Response {
    int status = 200;
    std::string contentType = "text/html; charset=utf-8";
    std::shared_ptr<const std::string> body;
    std::vector<std::pair<std::string, std::string>> headers; // beside the ones every answer has
    // Why a 500 or 503 was given, for the server's log only: one line, never form data.
    std::string cause;

    std::string header(const std::string &name) const;
};

// The headers every answer carries.
const std::vector<std::pair<std::string, std::string>> &commonHeaders();

// The best visible entries and their page, built once per change and shared by every reader.
class ListCache {
public:
    explicit ListCache(Store &store) : store_(store) {}
    // Reloads from the store; false (keeping the old list) when the store cannot answer.
    bool refresh();
    std::shared_ptr<const std::vector<Entry>> entries() const;
    std::shared_ptr<const std::string> page() const;
    bool loaded() const;

    // Whether a list marked with `id` should read the store again rather than be shown from
    // the cache: only for an id above the highest this instance knows, and at most once a
    // second however many such requests arrive (a made-up id cannot hammer the store).
    bool mayReadFor(std::int64_t id, Clock::time_point now);
    std::int64_t highestKnown() const { return highest_; }

private:
    Store &store_;
    std::atomic<std::int64_t> highest_{0};
    OncePerSecond markedReads_;
    mutable std::mutex mutex_;
    std::mutex refreshing_;
    // Refreshes asked for, and the last ask that a finished reload covers: a reload that began
    // after an ask answers it, so a burst of listings reloads a few times, not once each.
    std::atomic<std::uint64_t> asked_{0};
    std::uint64_t covered_ = 0;
    std::shared_ptr<const std::vector<Entry>> entries_;
    std::shared_ptr<const std::string> page_;
};

// The group a client's listings are counted in: an IPv4 address alone, an IPv6 address by
// its /64 (one household or host is given a whole /64), an IPv4-mapped IPv6 address as IPv4.
// Anything else is its own group.
std::string clientGroup(const std::string &address);

// How many listings are taken: at most `perMinute` in a row from everyone together, refilled
// at that rate, and from each client group at most a burst of kClientBurst refilled at
// `perClientMinute`. 0 lifts a limit.
class ListingLimits {
public:
    static constexpr double kClientBurst = 10;
    enum class Verdict { Allowed, ClientBusy, SiteBusy };
    struct Answer {
        Verdict verdict = Verdict::Allowed;
        int retryAfter = 0; // seconds, when refused
    };

    void configure(int perMinute, int perClientMinute);
    // Takes one listing from both allowances, or none when either is spent.
    Answer take(const std::string &client, Clock::time_point now);

private:
    struct Bucket {
        double tokens = 0;
        Clock::time_point at{};
    };
    static void refill(Bucket &b, double capacity, double perSecond, Clock::time_point now);

    std::mutex mutex_;
    int perMinute_ = 120;
    int perClientMinute_ = 30;
    bool started_ = false;
    Bucket site_;
    std::map<std::string, Bucket> clients_;
};

// The word of the day: the same entry for everyone on a given UTC date.
int wordOfTheDay(Clock::time_point now);

struct Site {
    Store &store;
    KeyRing keys;
    ListCache cache;
    std::shared_ptr<const std::string> screenshot; // the PNG; empty when missing
    std::function<Clock::time_point()> now = [] { return Clock::now(); };
    std::shared_ptr<const std::string> favicon = std::make_shared<const std::string>(); // ICO; empty when missing
    ListingLimits listingLimits;
    std::shared_ptr<const std::string> home, about, howToPlay, whatIsQex, notFound, css;

    // Signing with the store's keys.
    Site(Store &s, std::string png);
    // Signing with one fixed key.
    Site(Store &s, const Secret &key, std::string png);

private:
    Site(Store &s, const std::optional<Secret> &fixedKey, std::string png);
};

// Work that needs the store. It runs on a store worker, never on a thread that serves
// connections, and never throws: a store that cannot answer gives the 503 page.
using StoreWork = std::function<Response()>;

// What a request needs: its answer at once, or work for the store that makes the answer.
using Reply = std::variant<Response, StoreWork>;
Reply respond(Site &site, const Request &request);

// respond(), with any store work done here and now (tests, tools with no workers).
Response handle(Site &site, const Request &request);

// The answer when the store cannot be reached in time: the 503 page with Retry-After, and
// the cause for the log.
Response unavailable(std::string cause);

// The pages that never change. The routes serve them and `export-static` writes them for a web
// server in front, both from this one table. A row without a path is not routed (the 404 page
// answers every unknown address); a row without a file is not exported (a second address of a
// page); a row whose content is empty (a missing screenshot) is neither.
struct StaticPage {
    const char *path;
    const char *file;
    std::shared_ptr<const std::string> Site::*content;
    const char *contentType;
    const char *cacheControl;
};
const std::vector<StaticPage> &staticPages();

// The site's page for an error nginx answers by itself, as nginx's error_page names them.
std::string errorPage(int status);
inline constexpr int kProxyErrorStatuses[] = {400, 403, 404, 413, 429, 500, 502, 503, 504};

// The exported files of staticPages() and the error pages: file name and content.
std::vector<std::pair<std::string, std::string>> staticFiles(const Site &site);

// A page for what went wrong: the status, a title and plain words, in the site's style.
Response problemPage(int status, const std::string &title, const std::string &words);

} // namespace qex::site
