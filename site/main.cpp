// qex-hangman-site: the maker's web site for QEX Hangman, and the operator's commands.
#include "handler.h"
#include "server.h"
#include "store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <stop_token>
#include <thread>

using namespace qex::site;
namespace fs = std::filesystem;

namespace {

const char *const kUsage = R"(usage:
  qex-hangman-site [serve] [--listen HOST:PORT] [--data DIR] [--database URI] [--trusted-proxy ADDR]...
                           [--read-timeout SECONDS]
  qex-hangman-site list    [--data DIR] [--database URI]
  qex-hangman-site hide ID [--data DIR] [--database URI]
  qex-hangman-site rotate-key [--data DIR] [--database URI]
  qex-hangman-site export-static DIR

  --listen        address and port to serve on (default 127.0.0.1:8080)
  --data          directory for the SQLite database (default $STATE_DIRECTORY, else ./site-data)
  --database      postgresql://... to keep the list in PostgreSQL instead of SQLite; the
                  password comes from a password file or a systemd credential, never from here
  --trusted-proxy a proxy whose X-Forwarded-For is believed (repeatable)
  --read-timeout  seconds a client has to send a whole request (default 10)
)";

struct Options {
    std::string command = "serve";
    std::string argument;
    std::string listen = "127.0.0.1:8080";
    std::string data;
    std::string database;
    std::vector<std::string> trustedProxies;
    int readTimeout = 10;
};

[[noreturn]] void usage(const std::string &problem)
{
    std::cerr << "qex-hangman-site: " << problem << "\n" << kUsage;
    std::exit(2);
}

Options parse(int argc, char **argv)
{
    Options o;
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "-h" || a == "--help") {
            std::cout << kUsage;
            std::exit(0);
        }
        if (a.rfind("--", 0) != 0) {
            words.push_back(a);
            continue;
        }
        std::string value;
        const auto eq = a.find('=');
        if (eq != std::string::npos) {
            value = a.substr(eq + 1);
            a = a.substr(0, eq);
        } else {
            if (i + 1 >= argc)
                usage(a + " needs a value");
            value = argv[++i];
        }
        if (a == "--listen")
            o.listen = value;
        else if (a == "--data")
            o.data = value;
        else if (a == "--database")
            o.database = value;
        else if (a == "--trusted-proxy")
            o.trustedProxies.push_back(value);
        else if (a == "--read-timeout") {
            try {
                o.readTimeout = std::stoi(value);
            } catch (...) {
                usage("--read-timeout takes a number of seconds");
            }
            if (o.readTimeout < 1 || o.readTimeout > 3600)
                usage("--read-timeout takes 1 to 3600 seconds");
        } else
            usage("unknown option " + a);
    }
    if (!words.empty()) {
        o.command = words[0];
        if (o.command == "hide" || o.command == "export-static") {
            if (words.size() != 2)
                usage(o.command + " takes one argument");
            o.argument = words[1];
        } else if (words.size() != 1) {
            usage("too many arguments");
        }
    }
    if (o.data.empty()) {
        const char *state = std::getenv("STATE_DIRECTORY");
        // systemd may list several directories, separated by colons: the first is ours.
        o.data = state && *state ? std::string(state).substr(0, std::string(state).find(':')) : "site-data";
    }
    return o;
}

// The secret file of earlier versions, DIR/secret: taken over into the store on the first start
// after an upgrade, so that forms it signed still list. Nothing when there is none.
std::optional<Secret> oldSecretFile(const std::string &dir)
{
    const std::string path = (fs::path(dir) / "secret").string();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
    }
    Secret secret{};
    const ssize_t n = ::read(fd, secret.data(), secret.size());
    ::close(fd);
    if (n != ssize_t(secret.size())) {
        std::cerr << "qex-hangman-site: " << path << " is not a secret of 32 bytes; not taken over\n";
        return std::nullopt;
    }
    return secret;
}

std::string readFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return in ? text.str() : std::string();
}

// The screenshot ships with the site when installed; a build runs from the source tree.
std::string loadScreenshot()
{
    for (const char *dir : {QEX_SITE_INSTALLED_DOCS, QEX_SITE_SOURCE_DOCS}) {
        const fs::path path = fs::path(dir) / "main-midround.png";
        std::error_code ec;
        if (fs::is_regular_file(path, ec))
            return readFile(path);
    }
    std::cerr << "qex-hangman-site: the screenshot main-midround.png was not found\n";
    return {};
}

std::unique_ptr<Store> openStore(const Options &o)
{
    if (!o.database.empty()) {
        if (o.database.rfind("postgresql://", 0) != 0 && o.database.rfind("postgres://", 0) != 0)
            usage("--database takes a postgresql:// address");
        return openPostgresStore(o.database);
    }
    return openSqliteStore(o.data);
}

int list(Store &store)
{
    int rank = 0;
    std::cout << "id\trank\tname\tstreak\tdate\thidden\n";
    for (const Entry &e : store.allEntries()) {
        const std::string shownRank = e.hidden ? "-" : std::to_string(++rank);
        std::cout << e.id << '\t' << shownRank << '\t' << e.name << '\t' << e.streak << '\t' << e.listedAt << '\t'
                  << (e.hidden ? "yes" : "no") << '\n';
    }
    return 0;
}

int hide(Store &store, const std::string &idText)
{
    std::int64_t id = 0;
    try {
        std::size_t used = 0;
        id = std::stoll(idText, &used);
        if (used != idText.size() || id < 1)
            throw std::invalid_argument("id");
    } catch (...) {
        usage("hide takes the id of an entry, as `list` prints it");
    }
    if (!store.hideEntry(id)) {
        std::cerr << "qex-hangman-site: no entry " << id << "\n";
        return 1;
    }
    std::cout << "Entry " << id << " is hidden.\n";
    return 0;
}

int exportStatic(const std::string &dir)
{
    // The pages need neither a store nor a secret.
    struct NoStore final : Store {
        Listing addEntry(const std::string &, std::int64_t, const std::string &, int) override
        {
            throw StoreUnavailable("none");
        }
        std::vector<Entry> topEntries(int) override { return {}; }
        std::vector<Entry> allEntries() override { return {}; }
        bool hideEntry(std::int64_t) override { return false; }
        bool healthy() override { return false; }
        void watch(std::function<void()>) override {}
        void stopWatching() override {}
        void forgetExpired() override {}
        std::vector<StoredKey> signingKeys() override { return {}; }
        void ensureSigningKey(const std::optional<Secret> &) override {}
        std::int64_t rotateSigningKey() override { return 0; }
    } none;
    Site site(none, Secret{}, loadScreenshot());
    for (const auto &[name, content] : staticFiles(site)) {
        const fs::path path = fs::path(dir) / name;
        fs::create_directories(path.parent_path());
        const fs::path temp = path.string() + ".new";
        {
            std::ofstream out(temp, std::ios::binary | std::ios::trunc);
            out << content;
            if (!out.flush())
                throw std::runtime_error("cannot write " + temp.string());
        }
        fs::rename(temp, path);
        std::cout << path.string() << '\n';
    }
    return 0;
}

int serveCommand(const Options &o)
{
    ServerOptions server;
    const auto colon = o.listen.rfind(':');
    if (colon == std::string::npos || colon == 0)
        usage("--listen takes HOST:PORT");
    server.host = o.listen.substr(0, colon);
    if (server.host.size() > 2 && server.host.front() == '[' && server.host.back() == ']')
        server.host = server.host.substr(1, server.host.size() - 2);
    try {
        const int port = std::stoi(o.listen.substr(colon + 1));
        if (port < 0 || port > 65535)
            throw std::out_of_range("port");
        server.port = static_cast<unsigned short>(port);
    } catch (...) {
        usage("--listen takes HOST:PORT");
    }
    server.trustedProxies = o.trustedProxies;
    server.readTimeout = std::chrono::seconds(o.readTimeout);

    const std::optional<Secret> oldSecret = oldSecretFile(o.data);
    auto store = openStore(o);
    Site site(*store, loadScreenshot());
    // A used token's id is kept only while the token could still be presented; an instance
    // that runs for months forgets the old ones every hour, not only when it starts.
    const auto forgetOldTokens = [&store] {
        try {
            store->forgetExpired();
        } catch (const std::exception &e) {
            std::cerr << "qex-hangman-site: " << e.what() << "\n";
        }
    };
    forgetOldTokens();
    // The signing keys: made sure of once the store answers (the site starts, answering 503,
    // while it does not), then read again twice a second, so that a key rotated on any machine
    // is used everywhere within a second.
    std::atomic<bool> keyEnsured = false;
    const auto readKeys = [&] {
        if (!keyEnsured) {
            try {
                store->ensureSigningKey(oldSecret);
                keyEnsured = true;
            } catch (const std::exception &) {
                // Unreachable, or a read-only store: whatever keys it holds still serve.
            }
        }
        site.keys.refresh();
    };
    readKeys();
    std::mutex keysMutex;
    std::condition_variable_any keysWake;
    std::jthread keyReader([&](std::stop_token stop) {
        std::unique_lock lock(keysMutex);
        while (!keysWake.wait_for(lock, stop, std::chrono::milliseconds(500), [&stop] { return stop.stop_requested(); })) {
            lock.unlock();
            readKeys();
            lock.lock();
        }
    });
    std::mutex sweepMutex;
    std::condition_variable_any sweepWake;
    std::jthread sweeper([&](std::stop_token stop) {
        std::unique_lock lock(sweepMutex);
        // Wakes after an hour, or at once when the server stops.
        while (!sweepWake.wait_for(lock, stop, std::chrono::hours(1), [&stop] { return stop.stop_requested(); }))
            forgetOldTokens();
    });
    if (!site.cache.refresh())
        std::cerr << "qex-hangman-site: the list cannot be read yet; serving 503 for it until the store answers\n";
    store->watch([&site] { site.cache.refresh(); });
    const int status = serve(site, server, [&] {
        std::cerr << "qex-hangman-site: serving http://" << o.listen << " with "
                  << (o.database.empty() ? "SQLite in " + o.data : std::string("PostgreSQL")) << "\n";
    });
    sweeper.request_stop();
    sweeper.join();
    keyReader.request_stop();
    keyReader.join();
    store->stopWatching();
    std::cerr << "qex-hangman-site: stopped\n";
    return status;
}

} // namespace

// A password written into --database anyway is blanked in the process's own arguments, so that
// the process list does not show it, and the operator is told where it belongs.
void hidePassword(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        char *uri = std::strstr(argv[i], "://");
        if (!uri || (std::strncmp(argv[i], "postgres", 8) != 0 && std::strncmp(argv[i], "--database=postgres", 19) != 0))
            continue;
        uri += 3;
        char *at = std::strchr(uri, '@');
        char *colon = std::strchr(uri, ':');
        if (!at || !colon || colon > at)
            continue;
        std::memset(colon + 1, 'x', std::size_t(at - colon - 1));
        std::cerr << "qex-hangman-site: the database address carries a password; put it in a password file "
                     "(PGPASSFILE, ~/.pgpass) or the systemd credential `pgpass` instead\n";
    }
}

int main(int argc, char **argv)
{
    // Writes past a file size limit or to a closed socket fail with an error, not a signal.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    const Options o = parse(argc, argv);
    hidePassword(argc, argv);
    try {
        if (o.command == "serve")
            return serveCommand(o);
        if (o.command == "export-static")
            return exportStatic(o.argument);
        if (o.command == "list") {
            auto store = openStore(o);
            return list(*store);
        }
        if (o.command == "hide") {
            auto store = openStore(o);
            return hide(*store, o.argument);
        }
        if (o.command == "rotate-key") {
            auto store = openStore(o);
            store->ensureSigningKey(oldSecretFile(o.data));
            const std::int64_t id = store->rotateSigningKey();
            std::cout << "Key " << id << " now signs new score forms on every instance within a second. The keys "
                      << "before it stay until the last form they signed has expired.\n";
            return 0;
        }
        usage("unknown command " + o.command);
    } catch (const std::exception &e) {
        std::cerr << "qex-hangman-site: " << e.what() << "\n";
        return 1;
    }
}
