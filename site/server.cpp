#include "server.h"

#include "pages.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace qex::site {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// One line per request on stderr, written whole so that lines from threads do not mix.
void logLine(const std::string &method, const std::string &target, unsigned status, std::size_t bytes, double ms,
             const std::string &client, const std::string &cause = {})
{
    std::string line;
    line.reserve(96 + target.size());
    char when[32];
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", &tm);
    line += when;
    line += ' ';
    // Control characters and non-ASCII from the request would forge or garble log lines.
    auto clean = [&line](const std::string &text, bool blanks = false) {
        for (const unsigned char c : text.substr(0, 512)) {
            if ((c < 0x21 && !(blanks && c == ' ')) || c >= 0x7F || c == '\\' || (blanks && c == '"')) {
                char esc[5];
                std::snprintf(esc, sizeof esc, "\\x%02X", c);
                line += esc;
            } else {
                line += char(c);
            }
        }
    };
    clean(method.empty() ? "-" : method);
    line += ' ';
    clean(target.empty() ? "-" : target);
    char tail[96];
    std::snprintf(tail, sizeof tail, " %u %zu %.1fms ", status, bytes, ms);
    line += tail;
    line += client;
    if (!cause.empty()) {
        // Quoted, so that a reader can tell where it ends.
        line += " cause=\"";
        clean(cause, true);
        line += '"';
    }
    line += '\n';
    [[maybe_unused]] const auto n = ::write(STDERR_FILENO, line.data(), line.size());
}

class Server;

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket socket, Server &server);
    void start();
    // Closes the connection if it is waiting for a request that has not begun.
    void stopIfIdle();

private:
    void read();
    void onRead(beast::error_code ec, std::size_t);
    void reply(http::response<http::string_body> &&response, bool close);
    void replyToLimit(unsigned status, const char *title, const char *words);
    void onWrite(bool close, beast::error_code ec, std::size_t);
    void close();

    beast::tcp_stream stream_;
    // The read's own time limit: on expiry it cancels the read but keeps the socket, so that
    // a client that began a request still hears 408.
    asio::steady_timer readTimer_;
    bool timedOut_ = false;
    Server &server_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::shared_ptr<http::response<http::string_body>> response_;
    std::string client_;
    std::string peer_;
    std::chrono::steady_clock::time_point started_;
    std::string method_, target_;
    std::string cause_;
    bool busy_ = false;
};

class Server {
public:
    Server(Site &site, const ServerOptions &options)
        : site_(site), options_(options), ioc_(int(threadCount(options))), acceptor_(asio::make_strand(ioc_)),
          signals_(ioc_, SIGTERM, SIGINT)
    {
        const auto address = asio::ip::make_address(options.host);
        const tcp::endpoint endpoint(address, options.port);
        acceptor_.open(endpoint.protocol());
        acceptor_.set_option(asio::socket_base::reuse_address(true));
        acceptor_.bind(endpoint);
        acceptor_.listen(asio::socket_base::max_listen_connections);
    }

    static unsigned threadCount(const ServerOptions &options)
    {
        if (options.threads)
            return options.threads;
        // The store blocks a thread while it writes; a few threads per core keep pages flowing.
        return std::max(4u, 2 * std::max(1u, std::thread::hardware_concurrency()));
    }

    int run(const std::function<void()> &ready)
    {
        signals_.async_wait([this](beast::error_code ec, int) {
            if (!ec)
                stop();
        });
        accept();
        if (ready)
            ready();
        std::vector<std::thread> threads;
        const unsigned n = threadCount(options_);
        for (unsigned i = 1; i < n; ++i)
            threads.emplace_back([this] { ioc_.run(); });
        ioc_.run();
        for (auto &t : threads)
            t.join();
        return 0;
    }

    Site &site() { return site_; }
    const ServerOptions &options() const { return options_; }
    bool stopping() const { return stopping_; }

    void track(const std::shared_ptr<Session> &s)
    {
        std::lock_guard lock(sessionsMutex_);
        // Forget the sessions that have ended, now and then.
        if (sessions_.size() > 256)
            sessions_.remove_if([](const std::weak_ptr<Session> &w) { return w.expired(); });
        sessions_.push_back(s);
    }

    std::string clientOf(const std::string &peer, const std::string &forwardedFor) const
    {
        if (forwardedFor.empty()
            || std::find(options_.trustedProxies.begin(), options_.trustedProxies.end(), peer) == options_.trustedProxies.end())
            return peer;
        // The proxy appends the address it saw last: that one is the proxy's word.
        std::string last = forwardedFor.substr(forwardedFor.rfind(',') == std::string::npos ? 0 : forwardedFor.rfind(',') + 1);
        last.erase(0, last.find_first_not_of(' '));
        while (!last.empty() && last.back() == ' ')
            last.pop_back();
        beast::error_code ec;
        const auto address = asio::ip::make_address(last, ec);
        // Logged and limited by the address it names, in one spelling whatever the header's.
        return ec ? peer : address.to_string();
    }

private:
    void accept()
    {
        acceptor_.async_accept(asio::make_strand(ioc_), [this](beast::error_code ec, tcp::socket socket) {
            if (stopping_)
                return;
            if (!ec) {
                auto session = std::make_shared<Session>(std::move(socket), *this);
                track(session);
                session->start();
                accept();
                return;
            }
            // Out of file descriptors or memory: pause instead of spinning on the error.
            acceptPause_.expires_after(std::chrono::milliseconds(50));
            acceptPause_.async_wait([this](beast::error_code) {
                if (!stopping_)
                    accept();
            });
        });
    }

    void stop()
    {
        stopping_ = true;
        asio::post(acceptor_.get_executor(), [this] {
            beast::error_code ec;
            acceptor_.close(ec);
            acceptPause_.cancel();
        });
        std::lock_guard lock(sessionsMutex_);
        for (auto &w : sessions_)
            if (auto s = w.lock())
                s->stopIfIdle();
    }

    Site &site_;
    ServerOptions options_;
    asio::io_context ioc_;
    tcp::acceptor acceptor_;
    asio::steady_timer acceptPause_{acceptor_.get_executor()};
    asio::signal_set signals_;
    std::atomic<bool> stopping_{false};
    std::mutex sessionsMutex_;
    std::list<std::weak_ptr<Session>> sessions_;
};

Session::Session(tcp::socket socket, Server &server)
    : stream_(std::move(socket)), readTimer_(stream_.get_executor()), server_(server)
{
    beast::error_code ec;
    const auto remote = stream_.socket().remote_endpoint(ec);
    peer_ = ec ? "-" : remote.address().to_string();
}

void Session::start()
{
    asio::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->read(); });
}

void Session::stopIfIdle()
{
    asio::post(stream_.get_executor(), [self = shared_from_this()] {
        if (!self->busy_ && (!self->parser_ || !self->parser_->got_some()) && self->buffer_.size() == 0)
            self->close();
    });
}

void Session::read()
{
    if (server_.stopping() && buffer_.size() == 0) {
        close();
        return;
    }
    parser_.emplace();
    parser_->header_limit(std::uint32_t(server_.options().headerLimit));
    parser_->body_limit(server_.options().bodyLimit);
    busy_ = false;
    // The whole request, headers and body, must arrive within the time limit: a client that
    // dribbles bytes is cut off instead of holding the connection.
    timedOut_ = false;
    stream_.expires_never();
    readTimer_.expires_after(server_.options().readTimeout);
    readTimer_.async_wait([self = shared_from_this()](beast::error_code ec) {
        if (ec)
            return;
        self->timedOut_ = true;
        beast::error_code ignored;
        self->stream_.socket().cancel(ignored);
    });
    http::async_read(stream_, buffer_, *parser_, beast::bind_front_handler(&Session::onRead, shared_from_this()));
}

void Session::onRead(beast::error_code ec, std::size_t)
{
    // Closed while idle at shutdown, but a request had already been read in: it cannot be
    // answered any more, so it must not be acted on either.
    if (!stream_.socket().is_open())
        return;
    busy_ = true;
    started_ = std::chrono::steady_clock::now();
    readTimer_.cancel();
    if (timedOut_ && ec == asio::error::operation_aborted) {
        if (parser_->got_some())
            replyToLimit(408, "Too slow", "The request took too long to arrive, so the connection was closed.");
        else
            close();
        return;
    }
    if (ec == http::error::end_of_stream || ec == asio::error::operation_aborted || ec == asio::error::eof) {
        close();
        return;
    }
    if (ec == http::error::header_limit) {
        replyToLimit(431, "Request too large", "The request's headers were larger than this site accepts.");
        return;
    }
    if (ec == http::error::body_limit) {
        replyToLimit(413, "Request too large", "The request was larger than this site accepts.");
        return;
    }
    if (ec) {
        if (parser_->got_some())
            replyToLimit(400, "Bad request", "The request could not be read.");
        else
            close();
        return;
    }

    const auto &req = parser_->get();
    method_ = std::string(req.method_string());
    target_ = std::string(req.target());
    Request request;
    request.method = method_;
    request.target = target_;
    request.contentType = std::string(req[http::field::content_type]);
    request.body = req.body();
    const bool keepAlive = req.keep_alive();
    client_ = server_.clientOf(peer_, std::string(req["X-Forwarded-For"]));
    request.client = client_;

    Response answer;
    if (req.version() != 11 && req.version() != 10)
        answer = Response{505};
    else
        answer = handle(server_.site(), request);
    cause_ = answer.cause;

    http::response<http::string_body> res{http::status(answer.status), req.version()};
    res.set(http::field::server, "qex-hangman-site");
    res.set(http::field::content_type, answer.contentType);
    for (const auto &[k, v] : commonHeaders())
        res.set(k, v);
    for (const auto &[k, v] : answer.headers)
        res.set(k, v);
    if (answer.body)
        res.body() = *answer.body;
    res.prepare_payload();
    if (req.method() == http::verb::head)
        res.body().clear(); // Content-Length stays that of the GET answer
    reply(std::move(res), !keepAlive || server_.stopping());
}

void Session::replyToLimit(unsigned status, const char *title, const char *words)
{
    if (method_.empty() && parser_ && parser_->is_header_done()) {
        method_ = std::string(parser_->get().method_string());
        target_ = std::string(parser_->get().target());
    }
    http::response<http::string_body> res{http::status(status), 11};
    res.set(http::field::server, "qex-hangman-site");
    res.set(http::field::content_type, "text/html; charset=utf-8");
    res.set(http::field::cache_control, "no-store");
    for (const auto &[k, v] : commonHeaders())
        res.set(k, v);
    res.body() = pages::problem(title, words);
    res.prepare_payload();
    reply(std::move(res), true);
}

void Session::reply(http::response<http::string_body> &&response, bool close)
{
    response.keep_alive(!close);
    response_ = std::make_shared<http::response<http::string_body>>(std::move(response));
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started_).count();
    logLine(method_, target_, response_->result_int(), response_->body().size(), ms, client_.empty() ? peer_ : client_,
            cause_);
    cause_.clear();
    stream_.expires_after(server_.options().readTimeout);
    http::async_write(stream_, *response_, beast::bind_front_handler(&Session::onWrite, shared_from_this(), close));
}

void Session::onWrite(bool close, beast::error_code ec, std::size_t)
{
    response_.reset();
    method_.clear();
    target_.clear();
    if (ec || close) {
        this->close();
        return;
    }
    read();
}

void Session::close()
{
    readTimer_.cancel();
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    stream_.close();
}

} // namespace

int serve(Site &site, const ServerOptions &options, const std::function<void()> &ready)
{
    Server server(site, options);
    return server.run(ready);
}

} // namespace qex::site
