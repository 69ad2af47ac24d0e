#include "server.h"

#include "storequeue.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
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
#include <variant>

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

using Message = http::response<http::string_body>;

// Our answer as the HTTP message: the one place where headers are put together.
Message toMessage(const Response &answer, unsigned version, bool head)
{
    Message res{http::status(answer.status), version};
    res.set(http::field::server, "qex-hangman-site");
    res.set(http::field::content_type, answer.contentType);
    for (const auto &[k, v] : commonHeaders())
        res.set(k, v);
    for (const auto &[k, v] : answer.headers)
        res.set(k, v);
    if (answer.body)
        res.body() = *answer.body;
    res.prepare_payload();
    if (head)
        res.body().clear(); // Content-Length stays that of the GET answer
    return res;
}

// What a client hears when its request could not be read. The read's own time limit reports
// timed_out; an error not in the table is a malformed request.
struct ReadFailure {
    beast::error_code error;
    unsigned status;
    const char *title;
    const char *words;
};

const ReadFailure &readFailure(beast::error_code ec)
{
    static const ReadFailure table[] = {
        {asio::error::timed_out, 408, "Too slow", "The request took too long to arrive, so the connection was closed."},
        {http::error::header_limit, 431, "Request too large", "The request's headers were larger than this site accepts."},
        {http::error::body_limit, 413, "Request too large", "The request was larger than this site accepts."},
        {{}, 400, "Bad request", "The request could not be read."},
    };
    for (const ReadFailure &f : table)
        if (!f.error || ec == f.error)
            return f;
    return table[std::size(table) - 1];
}

// The connection closed or was closed under the read: nobody is left to answer.
bool connectionGone(beast::error_code ec)
{
    return ec == http::error::end_of_stream || ec == asio::error::operation_aborted || ec == asio::error::eof;
}

class Server;

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket socket, Server &server);
    ~Session();
    void start();
    // Closes the connection if it is waiting for a request that has not begun.
    void stopIfIdle();
    // Closes the connection if it is still waiting for a request (to make room for another).
    void evict();

    // The session's place among those waiting for a request; kept by the server.
    std::list<Session *>::iterator waitingAt;
    bool waiting = false;

private:
    // read -> handle -> (store) -> write -> read ...
    void read();
    void onRead(beast::error_code ec, std::size_t);
    void handleRequest();
    void awaitStore(StoreWork work, unsigned version, bool head, bool close);
    void answer(const Response &response, unsigned version, bool head, bool close);
    void write(Message &&message, bool close);
    void onWrite(bool close, beast::error_code ec, std::size_t);
    void close();

    beast::tcp_stream stream_;
    // The read's own time limit: on expiry it cancels the read but keeps the socket, so that
    // a client that began a request still hears 408.
    asio::steady_timer readTimer_;
    bool timedOut_ = false;
    // The deadline of store work this session waits for.
    asio::steady_timer storeTimer_;
    Server &server_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::shared_ptr<Message> response_;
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
          signals_(ioc_, SIGTERM, SIGINT), store_(options.storeThreads, options.storeQueue)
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
        // These threads never wait for the store, so one per core is enough (the unit's
        // TasksMax= counts on at most 32).
        return std::clamp(std::thread::hardware_concurrency(), 2u, 32u);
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

    StoreQueue &store() { return store_; }

    // Sessions waiting for a request, longest first: the ones to close at shutdown or when
    // the cap is reached. Each joins and leaves in constant time.
    void waitingForRequest(const std::shared_ptr<Session> &s)
    {
        std::lock_guard lock(sessionsMutex_);
        if (!s->waiting)
            s->waitingAt = waiting_.insert(waiting_.end(), s.get());
        s->waiting = true;
    }
    void notWaiting(Session &s)
    {
        std::lock_guard lock(sessionsMutex_);
        if (s.waiting)
            waiting_.erase(s.waitingAt);
        s.waiting = false;
    }

    void opened() { ++open_; }
    void closed() { --open_; }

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
                if (makeRoom())
                    std::make_shared<Session>(std::move(socket), *this)->start();
                else
                    socket.close(ec); // every session is busy answering: the newcomer waits outside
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

    // At the cap, the session that has waited longest for a request makes room; false when
    // every session is answering a request.
    bool makeRoom()
    {
        if (open_ < options_.maxSessions)
            return true;
        std::shared_ptr<Session> oldest;
        {
            std::lock_guard lock(sessionsMutex_);
            if (waiting_.empty())
                return false;
            // A session whose last owner is gone is in its destructor, blocked on this lock: it
            // leaves anyway, and its flag tells the destructor that it left the list already.
            Session *front = waiting_.front();
            waiting_.pop_front();
            front->waiting = false;
            oldest = front->weak_from_this().lock();
        }
        // Outside the lock: this may be the last owner, whose destructor takes the lock.
        if (oldest)
            oldest->evict();
        return true;
    }

    void stop()
    {
        stopping_ = true;
        asio::post(acceptor_.get_executor(), [this] {
            beast::error_code ec;
            acceptor_.close(ec);
            acceptPause_.cancel();
        });
        // Busy sessions close after their answer; idle ones close now.
        std::vector<std::shared_ptr<Session>> idle;
        {
            std::lock_guard lock(sessionsMutex_);
            for (Session *waiting : waiting_)
                if (auto s = waiting->weak_from_this().lock())
                    idle.push_back(std::move(s));
        }
        for (auto &s : idle)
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
    std::list<Session *> waiting_;
    std::atomic<std::size_t> open_{0};
    // Destroyed before the io_context: its workers finish their work while the context lives.
    StoreQueue store_;
};

Session::Session(tcp::socket socket, Server &server)
    : stream_(std::move(socket)), readTimer_(stream_.get_executor()), storeTimer_(stream_.get_executor()),
      server_(server)
{
    server_.opened();
    beast::error_code ec;
    const auto remote = stream_.socket().remote_endpoint(ec);
    peer_ = ec ? "-" : remote.address().to_string();
}

Session::~Session()
{
    server_.notWaiting(*this);
    server_.closed();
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

void Session::evict()
{
    asio::post(stream_.get_executor(), [self = shared_from_this()] {
        if (!self->busy_)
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
    server_.waitingForRequest(shared_from_this());
    http::async_read(stream_, buffer_, *parser_, beast::bind_front_handler(&Session::onRead, shared_from_this()));
}

void Session::onRead(beast::error_code ec, std::size_t)
{
    server_.notWaiting(*this);
    // Closed while idle at shutdown, but a request had already been read in: it cannot be
    // answered any more, so it must not be acted on either.
    if (!stream_.socket().is_open())
        return;
    busy_ = true;
    started_ = std::chrono::steady_clock::now();
    readTimer_.cancel();
    if (timedOut_ && ec == asio::error::operation_aborted)
        ec = asio::error::timed_out;
    if (!ec) {
        handleRequest();
        return;
    }
    const bool begun = parser_->got_some();
    if (connectionGone(ec) || !begun) {
        close();
        return;
    }
    if (parser_->is_header_done()) {
        method_ = std::string(parser_->get().method_string());
        target_ = std::string(parser_->get().target());
    }
    const ReadFailure &failure = readFailure(ec);
    write(toMessage(problemPage(int(failure.status), failure.title, failure.words), 11, false), true);
}

void Session::handleRequest()
{
    const auto &req = parser_->get();
    method_ = std::string(req.method_string());
    target_ = std::string(req.target());
    client_ = server_.clientOf(peer_, std::string(req["X-Forwarded-For"]));
    const bool head = req.method() == http::verb::head;
    const bool close = !req.keep_alive() || server_.stopping();
    Request request{method_, target_, std::string(req[http::field::content_type]), req.body()};
    request.client = client_;
    Reply reply = req.version() != 11 && req.version() != 10 ? Reply(Response{505}) : respond(server_.site(), request);
    if (auto *work = std::get_if<StoreWork>(&reply))
        awaitStore(std::move(*work), req.version(), head, close);
    else
        answer(std::get<Response>(reply), req.version(), head, close);
}

void Session::answer(const Response &response, unsigned version, bool head, bool close)
{
    cause_ = response.cause;
    write(toMessage(response, version, head), close);
}

// The store's worker makes the answer and hands it back to this session's strand; if the work
// has not begun by the deadline, it never will, and the client hears 503 at once.
void Session::awaitStore(StoreWork work, unsigned version, bool head, bool close)
{
    // Keeps the io_context running until the answer is back, also during shutdown.
    auto executor = asio::prefer(stream_.get_executor(), asio::execution::outstanding_work.tracked);
    auto ticket = server_.store().submit(
        [self = shared_from_this(), work = std::move(work), executor, version, head, close] {
            auto response = std::make_shared<Response>(work());
            asio::post(executor, [self, response, version, head, close] {
                self->storeTimer_.cancel();
                self->answer(*response, version, head, close);
            });
        },
        StoreQueue::Clock::now() + server_.options().storeDeadline);
    if (!ticket) {
        answer(unavailable("the store's queue is full"), version, head, close);
        return;
    }
    storeTimer_.expires_after(server_.options().storeDeadline);
    storeTimer_.async_wait([self = shared_from_this(), ticket, version, head, close](beast::error_code ec) {
        if (!ec && ticket->withdraw())
            self->answer(unavailable("no store worker took the request before its deadline"), version, head, close);
    });
}

void Session::write(Message &&message, bool close)
{
    message.keep_alive(!close);
    response_ = std::make_shared<Message>(std::move(message));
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
    storeTimer_.cancel();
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
