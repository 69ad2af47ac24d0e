#pragma once

// HTTP at the edge: Boost.Beast, one session per connection, a time limit on every read,
// header and body limits on the parser. Everything past parsing goes to handle().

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
    unsigned threads = 0; // 0: a few per core
};

// Serves until SIGTERM or SIGINT, then stops accepting, lets requests in flight finish and
// returns 0. `ready` is called once the socket listens.
int serve(Site &site, const ServerOptions &options, const std::function<void()> &ready = {});

} // namespace qex::site
