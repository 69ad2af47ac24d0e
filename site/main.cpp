// qex-hangman-site: the maker's web site for QEX Hangman, and the operator's commands.
#include "handler.h"
#include "server.h"
#include "store.h"

#include <arpa/inet.h>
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
#include <set>
#include <optional>
#include <sstream>
#include <stop_token>
#include <thread>

using namespace qex::site;
namespace fs = std::filesystem;

namespace {

// The option names here must agree with kValued in parse(), which alone decides what is accepted.
const char *const kUsage = R"(usage:
  qex-hangman-site [serve] [--listen HOST:PORT] [--data DIR] [--database URI] [--trusted-proxy ADDR]...
                           [--read-timeout SECONDS] [--max-sessions N]
                           [--listings-per-minute N] [--client-listings-per-minute N]
  qex-hangman-site list    [--since TIME] [--data DIR] [--database URI]
  qex-hangman-site hide    ID | [--ids FIRST-LAST] [--since TIME] [--until TIME] [--name NAME]
                           [--data DIR] [--database URI]
  qex-hangman-site unhide  the same as hide
  qex-hangman-site rotate-key [--data DIR] [--database URI]
  qex-hangman-site export-static DIR

  --listen        address and port to serve on (default 127.0.0.1:8080)
  --data          directory for the SQLite database (default $STATE_DIRECTORY, else ./site-data)
  --database      postgresql://... to keep the list in PostgreSQL instead of SQLite; the
                  password comes from a password file or a systemd credential, never from here
  --trusted-proxy a proxy whose X-Forwarded-For is believed (repeatable)
  --read-timeout  seconds a client has to send a whole request (default 10)
  --max-sessions  open connections at most; past it, the one idle longest is closed
                  (default 4096)
  --listings-per-minute         listings this instance takes a minute from everyone together
                                (default 120; 0 for no ceiling)
  --client-listings-per-minute  listings a minute from one client address, an IPv6 client
                                counted per /64 (default 30, in bursts of up to 10; 0 for none)
  --ids           entries FIRST to LAST, as `list` numbers them
  --since, --until  entries listed at or after, or before, TIME (UTC, "YYYY-MM-DD[ HH:MM[:SS]]")
  --name          entries listed under exactly this name
)";

// filtered is set when any of --ids, --since, --until or --name was given; parse() uses it to tell
// an id word from options naming entries.
struct Options {
    std::string command = "serve";
    std::string argument;
    std::string listen = "127.0.0.1:8080";
    std::string data;
    std::string database;
    std::vector<std::string> trustedProxies;
    int readTimeout = 10;
    long maxSessions = 4096;
    int listingsPerMinute = 120;
    int clientListingsPerMinute = 30;
    EntryFilter filter;
    bool filtered = false;
};

// Exit status 2 marks a usage error; main() returns 1 when a command itself fails.
[[noreturn]] void usage(const std::string &problem)
{
    std::cerr << "qex-hangman-site: " << problem << " (qex-hangman-site --help tells more)\n";
    std::exit(2);
}

// A library's message on one line: its line breaks and indents become one blank.
std::string oneLine(const std::string &message)
{
    // Leading whitespace is dropped because blank is set only once out has text, and trailing
    // whitespace because a blank is written only before a following character: "bind:\n  Address"
    // gives "bind: Address".
    std::string out;
    bool blank = false;
    for (const char c : message) {
        if (c == '\n' || c == '\t' || c == '\r' || c == ' ') {
            blank = !out.empty();
            continue;
        }
        if (blank)
            out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

int number(const std::string &option, const std::string &value, int low, int high, const char *unit)
{
    try {
        std::size_t used = 0;
        // The whole text must be a number: "10s" stops with used at 2 of 3 and is refused, and a
        // value beyond long throws and reaches usage() too.
        const long n = std::stol(value, &used);
        if (used == value.size() && n >= low && n <= high)
            return int(n);
    } catch (...) {
    }
    usage(option + " takes " + std::to_string(low) + " to " + std::to_string(high) + " " + unit + ", not \"" + value
          + "\"");
}

std::int64_t entryId(const std::string &text, const std::string &what)
{
    try {
        std::size_t used = 0;
        // An empty text makes stoll throw, so front() is never reached on it; "+5" is refused here
        // although stoll takes it, and "0" fails id >= 1.
        const long long id = std::stoll(text, &used);
        if (used == text.size() && id >= 1 && text.front() != '+')
            return id;
    } catch (...) {
    }
    usage(what + " takes the id of an entry, as `list` prints it, not \"" + text + "\"");
}

// A time in UTC as the list stores it: "YYYY-MM-DD HH:MM:SS", from a date, with or without
// the time of day (a "T" may stand for the blank, a "Z" may end it).
std::string listTime(const std::string &option, std::string text)
{
    // "YYYY-MM-DDTHH:MMZ" loses the Z, its T becomes a blank and, now 16 long, gains ":00".
    if (!text.empty() && (text.back() == 'Z' || text.back() == 'z'))
        text.pop_back();
    if (text.size() > 10 && (text[10] == 'T' || text[10] == 't'))
        text[10] = ' ';
    if (text.size() == 10)
        text += " 00:00:00";
    else if (text.size() == 16)
        text += ":00";
    // The shape is checked first, so the stoi calls below only ever see digits and cannot throw.
    const char *shape = "dddd-dd-dd dd:dd:dd";
    bool ok = text.size() == 19;
    for (std::size_t i = 0; ok && i < text.size(); ++i)
        ok = shape[i] == 'd' ? (text[i] >= '0' && text[i] <= '9') : text[i] == shape[i];
    if (ok) {
        std::tm tm{};
        ok = ::strptime(text.c_str(), "%Y-%m-%d %H:%M:%S", &tm) != nullptr;
        const int month = std::stoi(text.substr(5, 2)), day = std::stoi(text.substr(8, 2));
        // Month, day, hour, minute and second are range-checked here besides strptime's own parse.
        ok = ok && month >= 1 && month <= 12 && day >= 1 && day <= 31 && std::stoi(text.substr(11, 2)) < 24
            && std::stoi(text.substr(14, 2)) < 60 && std::stoi(text.substr(17, 2)) < 60;
    }
    if (!ok)
        usage(option + " takes a UTC time as YYYY-MM-DD, YYYY-MM-DD HH:MM or YYYY-MM-DD HH:MM:SS");
    return text;
}

bool isAddress(const std::string &text)
{
    // Sized for the larger IPv6 form; only whether either parse succeeds is used.
    unsigned char buffer[sizeof(in6_addr)];
    return ::inet_pton(AF_INET, text.c_str(), buffer) == 1 || ::inet_pton(AF_INET6, text.c_str(), buffer) == 1;
}

// Options and words may come in any order; each option takes its value as "--x=v" or as the next
// word, and a lone "--" is dropped.
Options parse(int argc, char **argv)
{
    // The options that take a value; any other word beginning with -- is unknown, whatever follows.
    static const std::set<std::string> kValued = {
        "--listen", "--data",  "--database", "--trusted-proxy", "--read-timeout", "--max-sessions", "--listings-per-minute",
        "--client-listings-per-minute", "--ids", "--since", "--until", "--name"};
    Options o;
    std::vector<std::string> words;
    std::set<std::string> given;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "-h" || a == "--help") {
            std::cout << kUsage;
            std::exit(0);
        }
        // A single "-" is kept as a word, since the size test fails for it; other one-dash words
        // are unknown options.
        if (a.rfind("--", 0) != 0 || a == "--") {
            if (a.size() > 1 && a.front() == '-' && a != "--")
                usage("unknown option " + a);
            if (a != "--")
                words.push_back(a);
            continue;
        }
        std::string value;
        const auto eq = a.find('=');
        const bool inline_ = eq != std::string::npos;
        if (inline_) {
            value = a.substr(eq + 1);
            a = a.substr(0, eq);
        }
        if (!kValued.count(a))
            usage("unknown option " + a);
        if (!inline_) {
            if (i + 1 >= argc)
                usage(a + " needs a value");
            value = argv[++i];
        }
        // Every option but --trusted-proxy may appear once; that one collects a list.
        if (a != "--trusted-proxy" && !given.insert(a).second)
            usage(a + " is given twice");
        if (a == "--listen")
            o.listen = value;
        else if (a == "--data")
            o.data = value;
        else if (a == "--database")
            o.database = value;
        else if (a == "--trusted-proxy") {
            if (!isAddress(value))
                usage("--trusted-proxy takes an IPv4 or IPv6 address, not \"" + value + "\"");
            o.trustedProxies.push_back(value);
        } else if (a == "--read-timeout")
            o.readTimeout = number(a, value, 1, 3600, "seconds");
        else if (a == "--max-sessions")
            o.maxSessions = number(a, value, 1, 1000000, "connections");
        else if (a == "--listings-per-minute")
            o.listingsPerMinute = number(a, value, 0, 1000000, "listings");
        else if (a == "--client-listings-per-minute")
            o.clientListingsPerMinute = number(a, value, 0, 1000000, "listings");
        else if (a == "--ids") {
            // The text splits at its first dash: "120-180" gives 120 and 180, while "-5-7" leaves
            // an empty first part, which entryId() refuses.
            const auto dash = value.find('-');
            if (dash == std::string::npos)
                usage("--ids takes FIRST-LAST, e.g. 120-180");
            o.filter.fromId = entryId(value.substr(0, dash), "--ids");
            o.filter.toId = entryId(value.substr(dash + 1), "--ids");
            if (*o.filter.toId < *o.filter.fromId)
                usage("--ids takes FIRST-LAST with FIRST not above LAST");
            o.filtered = true;
        } else if (a == "--since") {
            o.filter.since = listTime(a, value);
            o.filtered = true;
        } else if (a == "--until") {
            o.filter.until = listTime(a, value);
            o.filtered = true;
        } else if (a == "--name") {
            if (value.empty())
                usage("--name takes a name as the list shows it");
            o.filter.name = value;
            o.filtered = true;
        }
    }
    // The first word is the command; with no words, "serve" stays.
    if (!words.empty()) {
        o.command = words[0];
        if (o.command == "hide" || o.command == "unhide") {
            if (words.size() > 2)
                usage(o.command + " takes one id, or options that name entries");
            if (words.size() == 2) {
                if (o.filtered)
                    usage(o.command + " takes an id or options that name entries, not both");
                // A lone id becomes a range of one, so setHidden() handles both forms with one
                // filter.
                o.filter.fromId = o.filter.toId = entryId(words[1], o.command);
            } else if (!o.filtered) {
                usage(o.command + " needs an id, or --ids, --since, --until or --name");
            }
        } else if (o.command == "export-static") {
            if (words.size() != 2)
                usage("export-static takes one directory");
            o.argument = words[1];
        } else if (words.size() != 1) {
            usage("too many arguments");
        }
    }
    const bool hiding = o.command == "hide" || o.command == "unhide";
    // The filter fields, not filtered alone, tell which options came, because list accepts --since
    // but no other.
    if (o.filtered && !hiding && !(o.command == "list" && !o.filter.fromId && !o.filter.until && !o.filter.name))
        usage(o.command == "list" ? "list takes --since only" : o.command + " takes no --ids, --since, --until or --name");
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
    // A missing file means nothing to take over; any other open error stops the start.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
    }
    Secret secret{};
    const ssize_t n = ::read(fd, secret.data(), secret.size());
    ::close(fd);
    // A short or empty read warns and returns nothing rather than stopping the start.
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
    // The stream is tested after reading, so a file that cannot be opened gives an empty string,
    // which the callers treat as missing.
    return in ? text.str() : std::string();
}

// The screenshot ships with the site when installed; a build runs from the source tree.
std::string loadScreenshot()
{
    // The installed copy wins over the source tree; if neither exists the empty result marks the
    // screenshot as missing.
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
        // Both URI prefixes are accepted; the database address is checked only here, when a store
        // is opened.
        if (o.database.rfind("postgresql://", 0) != 0 && o.database.rfind("postgres://", 0) != 0)
            usage("--database takes a postgresql:// address");
        return openPostgresStore(o.database);
    }
    return openSqliteStore(o.data);
}

int list(Store &store, const std::optional<std::string> &since)
{
    // Everything is read before anything is printed: a store that cannot answer leaves an
    // error alone, not a header over nothing.
    const std::vector<Entry> entries = store.allEntries();
    // Built in memory and written once, per the comment above.
    std::string out = "id\trank\tname\tstreak\tdate\thidden\n";
    int rank = 0;
    for (const Entry &e : entries) {
        // Ranks count every visible entry before the --since test, so a filtered listing keeps the
        // ranks of the full list: visible, hidden, visible shows 1, -, 2.
        const std::string shownRank = e.hidden ? "-" : std::to_string(++rank);
        if (since && e.listedAt < *since)
            continue;
        out += std::to_string(e.id) + '\t' + shownRank + '\t' + e.name + '\t' + std::to_string(e.streak) + '\t'
            + e.listedAt + '\t' + (e.hidden ? "yes" : "no") + '\n';
    }
    std::cout << out;
    return 0;
}

// hide and unhide: one entry by its id, or every entry the options name.
int setHidden(Store &store, const Options &o)
{
    // Any command but "hide" shows, so unhide reaches here too.
    const bool hide = o.command == "hide";
    const HideCount count = store.setHidden(o.filter, hide);
    const char *state = hide ? "hidden" : "shown";
    // Not filtered means the id came as a word; nothing matched and nothing changed both exit 1.
    if (!o.filtered) {
        const std::int64_t id = *o.filter.fromId;
        if (count.matched == 0) {
            std::cerr << "qex-hangman-site: there is no entry " << id << "\n";
            return 1;
        }
        if (count.changed == 0) {
            std::cerr << "qex-hangman-site: entry " << id << " is already " << state << "; nothing changed\n";
            return 1;
        }
        std::cout << "Entry " << id << " is " << state << " now.\n";
        return 0;
    }
    if (count.matched == 0) {
        std::cerr << "qex-hangman-site: no entry matches; nothing changed\n";
        return 1;
    }
    // Matched 3, changed 2 while hiding prints "2 of 3 entries matching are hidden now (1 already
    // hidden).".
    std::cout << count.changed << " of " << count.matched << (count.matched == 1 ? " entry" : " entries")
              << " matching " << (count.changed == 1 ? "is " : "are ") << state << " now";
    if (count.changed < count.matched)
        std::cout << " (" << count.matched - count.changed << " already " << state << ")";
    std::cout << ".\n";
    return 0;
}

// The launcher's icon in an ICO file that holds the PNGs themselves (every browser reads
// those): 16, 32 and 48 pixels, as a browser's tab and bookmarks draw it.
std::string loadFavicon()
{
    // A directory counts only with all three PNGs over 8 bytes; otherwise the next is tried.
    for (const char *dir : {QEX_SITE_INSTALLED_DOCS, QEX_SITE_SOURCE_ART}) {
        std::vector<std::pair<int, std::string>> images;
        for (const int size : {16, 32, 48}) {
            const std::string png = readFile(fs::path(dir) / ("icon-" + std::to_string(size) + ".png"));
            if (png.size() > 8)
                images.emplace_back(size, png);
        }
        if (images.size() != 3)
            continue;
        std::string ico;
        auto put16 = [&ico](unsigned v) { ico += char(v & 0xFF); ico += char(v >> 8 & 0xFF); };
        auto put32 = [&](std::uint32_t v) { put16(v & 0xFFFF); put16(v >> 16); };
        // The ICO header: a reserved zero, type 1 and the image count, written little-endian by
        // put16 and put32.
        put16(0);
        put16(1); // an icon
        put16(unsigned(images.size()));
        // Data begins after the 6-byte header and one 16-byte entry per image: 6 + 16 × 3 = 54.
        std::uint32_t offset = std::uint32_t(6 + 16 * images.size());
        for (const auto &[size, png] : images) {
            // Width and height take one byte each; 16, 32 and 48 all fit.
            ico += char(size);
            ico += char(size);
            ico += '\0'; // no palette
            ico += '\0';
            put16(1);    // planes
            put16(32);   // bits per pixel
            put32(std::uint32_t(png.size()));
            put32(offset);
            // Each image follows the one before: the second starts at 54 plus the first PNG's
            // size.
            offset += std::uint32_t(png.size());
        }
        for (const auto &image : images)
            ico += image.second;
        return ico;
    }
    std::cerr << "qex-hangman-site: the icons icon-16.png, icon-32.png and icon-48.png were not found\n";
    return {};
}

// The export's directory may be one that others can write to. Every step goes through
// descriptors: a subdirectory is opened without following a link, each file is written to a
// new temporary file made there (O_EXCL, as mkstemp does) and renamed over its name, so that
// a link planted under that name is replaced, never followed.
class SafeDirectory {
public:
    explicit SafeDirectory(const std::string &path) : path_(path)
    {
        // The top directory is opened by its path; only subdirectories are opened without
        // following links.
        fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0)
            throw std::runtime_error("cannot open the directory " + path + ": " + std::strerror(errno));
    }
    SafeDirectory(const SafeDirectory &parent, const std::string &name) : path_(parent.path_ + "/" + name)
    {
        // An existing directory is fine; whether it is one is settled by the openat below.
        if (::mkdirat(parent.fd_, name.c_str(), 0755) != 0 && errno != EEXIST)
            throw std::runtime_error("cannot make the directory " + path_ + ": " + std::strerror(errno));
        fd_ = ::openat(parent.fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd_ < 0)
            throw std::runtime_error(path_ + " is not a directory (a link, or a file, put there?): "
                                     + std::strerror(errno) + "; remove it and export again");
    }
    ~SafeDirectory() { ::close(fd_); }
    SafeDirectory(const SafeDirectory &) = delete;
    SafeDirectory &operator=(const SafeDirectory &) = delete;

    void write(const std::string &name, const std::string &content) const
    {
        // Temporary names look like ".NAME." plus 8 characters from these 36; a clash (EEXIST)
        // tries again up to 100 times, and any other error stops at once.
        static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        std::string temp;
        int fd = -1;
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
            unsigned char noise[8];
            randomBytes(noise, sizeof noise);
            temp = "." + name + ".";
            for (const unsigned char c : noise)
                temp += kLetters[c % (sizeof kLetters - 1)];
            fd = ::openat(fd_, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0 && errno != EEXIST)
                break;
        }
        if (fd < 0)
            throw std::runtime_error("cannot create a file in " + path_ + ": " + std::strerror(errno));
        // Readable by the web server, whatever the umask; not writable by anyone else.
        bool ok = ::fchmod(fd, 0644) == 0;
        // Loops over partial writes; a return of 0 or less stops it with the failure.
        for (std::size_t done = 0; ok && done < content.size();) {
            const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
            ok = n > 0;
            done += ok ? std::size_t(n) : 0;
        }
        ok = ok && ::fsync(fd) == 0;
        // Saved before close(), which may change errno, so the first failure is the one reported.
        const int error = errno;
        ok = ::close(fd) == 0 && ok;
        if (ok && ::renameat(fd_, temp.c_str(), fd_, name.c_str()) == 0)
            return;
        // If every step so far succeeded, the failure is rename's; otherwise it is the saved one.
        const int failure = ok ? errno : error;
        ::unlinkat(fd_, temp.c_str(), 0);
        throw std::runtime_error("cannot write " + path_ + "/" + name + ": " + std::strerror(failure));
    }

private:
    std::string path_;
    int fd_ = -1;
};

int exportStatic(const std::string &dir)
{
    // The pages need neither a store nor a secret.
    struct NoStore final : Store {
        // Every member answers empty, zero or false, except addEntry, which throws
        // StoreUnavailable.
        Listing addEntry(const std::string &, std::int64_t, const std::string &, int) override
        {
            throw StoreUnavailable("none");
        }
        std::vector<Entry> topEntries(int) override { return {}; }
        std::int64_t highestId() override { return 0; }
        std::vector<Entry> allEntries() override { return {}; }
        bool hideEntry(std::int64_t) override { return false; }
        HideCount setHidden(const EntryFilter &, bool) override { return {}; }
        bool healthy() override { return false; }
        void watch(std::function<void()>) override {}
        void stopWatching() override {}
        void forgetExpired() override {}
        std::vector<StoredKey> signingKeys() override { return {}; }
        void ensureSigningKey(const std::optional<Secret> &) override {}
        std::int64_t rotateSigningKey() override { return 0; }
    } none;
    // Given a fixed key, KeyRing never asks the store for keys.
    Site site(none, Secret{}, loadScreenshot());
    site.favicon = std::make_shared<const std::string>(loadFavicon());
    std::error_code ec;
    // An error here is ignored; SafeDirectory then reports it when the open fails.
    fs::create_directories(dir, ec);
    const SafeDirectory top(dir);
    for (const auto &[name, content] : staticFiles(site)) {
        const auto slash = name.find('/');
        if (slash == std::string::npos) {
            top.write(name, content);
        } else {
            // One level of folders is all the site has (docs/, errors/).
            const SafeDirectory sub(top, name.substr(0, slash));
            sub.write(name.substr(slash + 1), content);
        }
        std::cout << (fs::path(dir) / name).string() << '\n';
    }
    return 0;
}

int serveCommand(const Options &o)
{
    ServerOptions server;
    // The last colon splits host from port, so "[::1]:8080" gives "[::1]" and "8080"; the brackets
    // are stripped below.
    const auto colon = o.listen.rfind(':');
    if (colon == std::string::npos || colon == 0)
        usage("--listen takes HOST:PORT, e.g. 127.0.0.1:8080, not \"" + o.listen + "\"");
    server.host = o.listen.substr(0, colon);
    if (server.host.size() > 2 && server.host.front() == '[' && server.host.back() == ']')
        server.host = server.host.substr(1, server.host.size() - 2);
    if (!isAddress(server.host))
        usage("--listen takes a numeric IPv4 or [IPv6] address, not \"" + server.host + "\"");
    const std::string portText = o.listen.substr(colon + 1);
    // At most 9 digits keeps stol from overflowing before the range check.
    if (portText.empty() || portText.size() > 9
        || !std::all_of(portText.begin(), portText.end(), [](char c) { return c >= '0' && c <= '9'; }))
        usage("--listen takes HOST:PORT with a port number, not \"" + portText + "\"");
    const long port = std::stol(portText);
    if (port < 1 || port > 65535)
        usage("--listen: port " + portText + " is out of range (1 to 65535)");
    server.port = static_cast<unsigned short>(port);
    server.trustedProxies = o.trustedProxies;
    server.readTimeout = std::chrono::seconds(o.readTimeout);
    server.maxSessions = std::size_t(o.maxSessions);

    // Read before the store opens; ensureSigningKey() later takes it over.
    const std::optional<Secret> oldSecret = oldSecretFile(o.data);
    auto store = openStore(o);
    Site site(*store, loadScreenshot());
    site.favicon = std::make_shared<const std::string>(loadFavicon());
    site.listingLimits.configure(o.listingsPerMinute, o.clientListingsPerMinute);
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
    // One read before serving, so the first requests find keys when the store answers.
    readKeys();
    std::mutex keysMutex;
    std::condition_variable_any keysWake;
    std::jthread keyReader([&](std::stop_token stop) {
        std::unique_lock lock(keysMutex);
        // wait_for returns true only once stop is requested, ending the loop; after each 500 ms
        // timeout it returns false and the keys are read again.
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
    // A failed first read leaves the cache without a list until a later refresh succeeds.
    if (!site.cache.refresh())
        std::cerr << "qex-hangman-site: the list cannot be read yet; serving 503 for it until the store answers\n";
    // The callback reloads the cache whenever the store invokes it.
    store->watch([&site] { site.cache.refresh(); });
    bool listening = false;
    int status = 1;
    try {
        // serve() blocks until the server stops; the callback runs once the socket listens.
        status = serve(site, server, [&] {
            listening = true;
            std::cerr << "qex-hangman-site: serving http://" << o.listen << " with "
                      << (o.database.empty() ? "SQLite in " + o.data : std::string("PostgreSQL")) << "\n";
        });
    } catch (const std::exception &e) {
        // Once listening, the error goes on to main(), which prints it and returns 1; the jthreads
        // still stop and join as they are destroyed.
        if (listening)
            throw;
        // The socket's own words ("bind: Address already in use") with the address they are about.
        std::cerr << "qex-hangman-site: cannot listen on " << o.listen << ": " << oneLine(e.what()) << "\n";
    }
    // Both threads use the store and the site, so they are stopped and joined before watching
    // stops and the store is destroyed at return.
    sweeper.request_stop();
    sweeper.join();
    keyReader.request_stop();
    keyReader.join();
    store->stopWatching();
    if (listening)
        std::cerr << "qex-hangman-site: stopped\n";
    return status;
}

} // namespace

// A password written into --database anyway is blanked in the process's own arguments, so that
// the process list does not show it, and the operator is told where it belongs.
void hidePassword(int argc, char **argv)
{
    // Catches "postgres..." as its own word (after "--database") and "--database=postgres..."
    // alike.
    for (int i = 1; i < argc; ++i) {
        char *uri = std::strstr(argv[i], "://");
        if (!uri || (std::strncmp(argv[i], "postgres", 8) != 0 && std::strncmp(argv[i], "--database=postgres", 19) != 0))
            continue;
        uri += 3;
        char *at = std::strchr(uri, '@');
        char *colon = std::strchr(uri, ':');
        // Only a colon after "://" and before the '@' opens a password; "user@host:5432" has its
        // colon after the '@' and is left alone.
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
    // After parse(): Options holds its own copies of the arguments, so the blanking changes only
    // what the process list shows.
    hidePassword(argc, argv);
    try {
        if (o.command == "serve")
            return serveCommand(o);
        if (o.command == "export-static")
            return exportStatic(o.argument);
        if (o.command == "list") {
            auto store = openStore(o);
            return list(*store, o.filter.since);
        }
        if (o.command == "hide" || o.command == "unhide") {
            auto store = openStore(o);
            return setHidden(*store, o);
        }
        if (o.command == "rotate-key") {
            auto store = openStore(o);
            // Makes sure a key exists first, taking over an old secret file, so a fresh store has
            // a key to rotate from.
            store->ensureSigningKey(oldSecretFile(o.data));
            const std::int64_t id = store->rotateSigningKey();
            std::cout << "Key " << id << " now signs new score forms on every instance within a second. The keys "
                      << "before it stay until the last form they signed has expired.\n";
            return 0;
        }
        // usage() exits with 2 and never returns.
        usage("unknown command " + o.command);
    } catch (const std::exception &e) {
        // Store and file errors leave as one line and exit status 1.
        std::cerr << "qex-hangman-site: " << oneLine(e.what()) << "\n";
        return 1;
    }
}
