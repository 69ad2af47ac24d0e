// The site's parsers under libFuzzer: the score code, forms, paths, names and tokens, and the
// whole handler from request to response over a real SQLite store. Each input is checked
// against properties that must hold for any bytes, not only for crashes.
//
// Built with clang and -fsanitize=fuzzer (scripts/fuzz-site.sh); with QEX_FUZZ_REPLAY it is a
// plain program that replays the files it is given, as a test.
#include "handler.h"
#include "rules.h"
#include "store.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

using namespace qex::site;

namespace {

[[noreturn]] void fail(const char *what, const std::string &input)
{
    std::fprintf(stderr, "*** qex site fuzz: %s\n    input: ", what);
    for (const unsigned char c : input)
        std::fprintf(stderr, c >= 0x20 && c < 0x7F ? "%c" : "\\x%02X", c);
    std::fprintf(stderr, "\n");
    std::abort();
}

std::string formEncode(const std::string &text)
{
    std::string out;
    for (const unsigned char c : text) {
        char buf[4];
        std::snprintf(buf, sizeof buf, "%%%02X", c);
        out += buf;
    }
    return out;
}

Site &site()
{
    static std::unique_ptr<Store> store = [] {
        const auto dir = std::filesystem::temp_directory_path() / ("qex-site-fuzz-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::atexit([] {
            std::filesystem::remove_all(std::filesystem::temp_directory_path()
                                        / ("qex-site-fuzz-" + std::to_string(::getpid())));
        });
        return openSqliteStore(dir.string());
    }();
    static std::unique_ptr<Site> site = [] {
        Secret secret;
        secret.fill(0x5a);
        auto s = std::make_unique<Site>(*store, secret, "png");
        // Every input may reach the store: no listing limit turns the fuzzer's forms away.
        s->listingLimits.configure(0, 0);
        s->cache.refresh();
        return s;
    }();
    return *site;
}

void checkParsers(const std::string &input)
{
    // A code is accepted only in exactly the form the game writes it.
    if (const auto score = decodeScoreCode(input)) {
        if (*score < 0 || *score > kHighestScore || encodeScoreCode(*score) != input)
            fail("a score code was accepted that the game would not send", input);
    }

    // A parsed form survives being written out and parsed again.
    if (const auto form = parseForm(input)) {
        std::string again;
        for (const auto &[k, v] : *form)
            again += (again.empty() ? "" : "&") + formEncode(k) + '=' + formEncode(v);
        if (parseForm(again) != form)
            fail("a form did not survive a round trip", input);
    }

    if (const auto path = decodePath(input)) {
        if (!isValidUtf8(*path) || path->find('\0') != std::string::npos)
            fail("a decoded path is not clean UTF-8", input);
    }

    // An accepted name is clean, short and stable.
    const NameCheck name = checkName(input);
    if (name.problem == NameProblem::None) {
        const std::u32string points = decodeUtf8(name.name);
        if (!isValidUtf8(name.name) || points.empty() || points.size() > std::size_t(kNameMaxLength)
            || points.front() == U' ' || points.back() == U' ' || checkName(name.name).name != name.name)
            fail("an accepted name is not clean", input);
        for (const char c : name.name)
            if (c == '<' || c == '>' || c == '&' || c == '"' || (c >= 0 && c < 0x20))
                fail("an accepted name holds markup or a control character", input);
    }

    // Nobody but the key's holder makes a token.
    Secret secret;
    secret.fill(0x5a);
    const auto now = Clock::time_point(std::chrono::seconds(1'800'000'000));
    for (const int score : {1, 12, 4681})
        if (checkToken(secret, input, score, now).problem == TokenProblem::None)
            fail("a token was accepted that the site never signed", input);
}

// First byte: the method; then the target up to a new line; the rest is the body.
void checkHandler(const std::string &input)
{
    if (input.empty())
        return;
    static const char *const methods[] = {"GET", "HEAD", "POST", "PUT", "DELETE", "OPTIONS"};
    Request request;
    request.method = methods[static_cast<unsigned char>(input[0]) % 6];
    const std::string rest = input.substr(1);
    const std::size_t newline = rest.find('\n');
    request.target = rest.substr(0, newline);
    request.body = newline == std::string::npos ? std::string() : rest.substr(newline + 1);
    request.contentType = "application/x-www-form-urlencoded";
    const Response r = handle(site(), request);
    if (!r.body || r.status < 200 || r.status >= 600)
        fail("the handler gave no page", input);
    if (r.status == 303 || r.status >= 500)
        fail("the handler listed or failed on input nobody signed", input);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > 4096)
        return 0;
    const std::string input(reinterpret_cast<const char *>(data), size);
    checkParsers(input);
    checkHandler(input);
    return 0;
}

#ifdef QEX_FUZZ_REPLAY
// Replays every file in the folders given: each must pass the same checks.
int main(int argc, char **argv)
{
    int count = 0;
    for (int i = 1; i < argc; ++i) {
        for (const auto &entry : std::filesystem::directory_iterator(argv[i])) {
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t *>(input.data()), input.size());
            ++count;
        }
    }
    std::printf("%d inputs replayed\n", count);
    return count > 0 ? 0 : 1;
}
#endif
