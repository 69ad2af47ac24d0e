#pragma once

// HTTP at the edge: Boost.Beast, one session per connection, a time limit on every read,
// header and body limits on the parser. Everything past parsing goes to respond(); the store
// work it asks for runs on the store's own threads (StoreQueue) under a deadline.

#include "handler.h"

#include <chrono>
#include <string>
#include <vector>

namespace qex::site {

struct ServerOptions {
    std::string host = "127.0.0.1";
    unsigned short port = 8080;
    std::vector<std::string> trustedProxies;
    std::chrono::seconds readTimeout{10};
    std::size_t headerLimit = 8 * 1024;
    std::size_t bodyLimit = 4 * 1024;
    unsigned threads = 0; // threads serving connections; 0: one per core, 2 to 32
    unsigned storeThreads = 4;
    std::size_t storeQueue = 256;
    // Store work that has not begun by then is answered with the 503 page.
    std::chrono::milliseconds storeDeadline{2000};
    // Open connections at most; past it the one that has waited longest for a request goes.
    std::size_t maxSessions = 4096;
};

// Serves until SIGTERM or SIGINT, then stops accepting, lets requests in flight finish and
// returns 0. `ready` is called once the socket listens.
int serve(Site &site, const ServerOptions &options, const std::function<void()> &ready = {});

} // namespace qex::site
