#pragma once

// From a request to a response, with no network in sight: the routes, the score page, the
// listing and the cached list. The server (server.h) feeds it whatever HTTP delivered.

#include "keys.h"
#include "rules.h"
#include "store.h"

#include <atomic>
#include <functional>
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
};

struct Response {
    int status = 200;
    std::string contentType = "text/html; charset=utf-8";
    std::shared_ptr<const std::string> body;
    std::vector<std::pair<std::string, std::string>> headers; // beside the ones every answer has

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

// The word of the day: the same entry for everyone on a given UTC date.
int wordOfTheDay(Clock::time_point now);

struct Site {
    Store &store;
    KeyRing keys;
    ListCache cache;
    std::shared_ptr<const std::string> screenshot; // the PNG; empty when missing
    std::function<Clock::time_point()> now = [] { return Clock::now(); };
    std::shared_ptr<const std::string> home, about, howToPlay, whatIsQex, notFound, css;

    // Signing with the store's keys.
    Site(Store &s, std::string png);
    // Signing with one fixed key.
    Site(Store &s, const Secret &key, std::string png);

private:
    Site(Store &s, const std::optional<Secret> &fixedKey, std::string png);
};

Response handle(Site &site, const Request &request);

// The pages that never change, as files for a web server in front: path and content.
std::vector<std::pair<std::string, std::string>> staticFiles(const Site &site);

} // namespace qex::site
