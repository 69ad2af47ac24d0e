#pragma once

// From a request to a response, with no network in sight: the routes, the score page, the
// listing and the cached list. The server (server.h) feeds it whatever HTTP delivered.

#include "rules.h"
#include "store.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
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

private:
    Store &store_;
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
    Secret secret;
    ListCache cache;
    std::shared_ptr<const std::string> screenshot; // the PNG; empty when missing
    std::function<Clock::time_point()> now = [] { return Clock::now(); };
    std::shared_ptr<const std::string> favicon = std::make_shared<const std::string>(); // ICO; empty when missing
    ListingLimits listingLimits;
    std::shared_ptr<const std::string> home, about, howToPlay, whatIsQex, notFound, css;

    Site(Store &s, const Secret &key, std::string png);
};

Response handle(Site &site, const Request &request);

// The site's page for an error nginx answers by itself, as nginx's error_page names them.
std::string errorPage(int status);
inline constexpr int kProxyErrorStatuses[] = {400, 403, 404, 413, 429, 500, 502, 503, 504};

// The pages that never change, as files for a web server in front: path and content.
std::vector<std::pair<std::string, std::string>> staticFiles(const Site &site);

} // namespace qex::site
