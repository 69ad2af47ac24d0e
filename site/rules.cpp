/*
 * Holds the checks and encodings the site relies on: the score codes the game sends, player names,
 * form bodies and paths, signed tokens, secrets and HTML escaping. Score codes are checked
 * arithmetically by decodeScoreCode and built by encodeScoreCode. Names are checked as UTF-8,
 * decoded to code points, tidied of extra blanks and tested one character at a time by checkName.
 * Tokens are issued by signing a text payload with HMAC-SHA256 through OpenSSL, and checked by
 * parsing that same layout back, looking up the secrets for its key id, comparing MACs, then
 * testing score, expiry and lifetime. The only state kept is the locale cached by isLetterOrDigit
 * and the last time held by each OncePerSecond.
 */
#include "rules.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <charconv>
#include <clocale>
#include <optional>
#include <cwctype>
#include <locale.h>
#include <stdexcept>

namespace qex::site {

namespace {

// A plain decimal number: digits only, no sign, no leading zero unless it is "0", and small
// enough that no arithmetic on it overflows.
std::optional<long> plainNumber(std::string_view text)
{
    // Six digits at most keeps every value below a million, so 2*s+1015 and 7*s in decodeScoreCode
    // stay far inside the range of long. Empty text is refused, so a code ending in "O" with
    // nothing after it fails.
    if (text.empty() || text.size() > 6)
        return std::nullopt;
    // "0" on its own passes but "07" fails, so each number has exactly one spelling.
    if (text.size() > 1 && text.front() == '0')
        return std::nullopt;
    long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        // For "42": 0*10+4 gives 4, then 4*10+2 gives 42.
        value = value * 10 + (c - '0');
    }
    return value;
}

// A return of -1 means the character is not a hex digit, and percentDecode rejects the whole text
// on it.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Accepts hex digits in either case. With plusIsBlank set, + becomes a blank as form bodies need;
// paths keep + as it stands. A % without two hex digits after it makes the whole text invalid
// rather than being kept literally. The decoded bytes can be anything, including zero and invalid
// UTF-8, so callers check for those.
std::optional<std::string> percentDecode(std::string_view text, bool plusIsBlank)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // In "a%4" (size 3), at i=1 the index i+2=3 is not below the size, so the second digit
            // is missing and decoding fails.
            if (i + 2 >= text.size())
                return std::nullopt;
            const int hi = hexValue(text[i + 1]);
            const int lo = hexValue(text[i + 2]);
            if (hi < 0 || lo < 0)
                return std::nullopt;
            // For "%2F": hi is 2, lo is 15, and 2*16+15=47.
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else if (c == '+' && plusIsBlank) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

// Declared ahead because isCombiningMark, defined first, calls it for the Brahmic blocks.
bool isLetterOrDigit(char32_t c);

// Marks that combine with the letter before them: accents typed apart from their letter,
// vowel signs and viramas of the Brahmic scripts, Hebrew and Arabic points, kana voicing.
// The C library classes these as neither letters nor digits.
bool isCombiningMark(char32_t c)
{
    // A code point in one of these ranges counts as a mark unless it is one of the exceptions
    // listed below, all of which lie inside those ranges.
    if ((c >= 0x0300 && c <= 0x036F) || (c >= 0x0483 && c <= 0x0489) || (c >= 0x0591 && c <= 0x05C7)
        || (c >= 0x0610 && c <= 0x061A) || (c >= 0x064B && c <= 0x065F) || c == 0x0670 || (c >= 0x06D6 && c <= 0x06ED)
        || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF)
        || (c >= 0x3099 && c <= 0x309A) || (c >= 0xFE20 && c <= 0xFE2F))
        return c != 0x05BE && c != 0x05C0 && c != 0x05C3 && c != 0x05C6 && c != 0x06D4 && c != 0x06DD && c != 0x06DE
            && c != 0x06E9;
    // Devanagari to Sinhala, Thai, Lao, Tibetan, Myanmar, Khmer: what is not a letter or a
    // digit there is a mark, but for their punctuation (dandas, abbreviation signs).
    const bool brahmic = (c >= 0x0900 && c <= 0x0DFF) || (c >= 0x0E00 && c <= 0x0FFF) || (c >= 0x1000 && c <= 0x109F)
        || (c >= 0x1780 && c <= 0x17FF);
    // Inside the Brahmic blocks the test runs the other way: anything the C library does not call
    // a letter or digit counts as a mark, except the listed punctuation. Outside every block named
    // here, the function returns false.
    return brahmic && !isLetterOrDigit(c) && c != 0x0964 && c != 0x0965 && c != 0x0970 && c != 0x0E3F && c != 0x0E4F
        && c != 0x0E5A && c != 0x0E5B && !(c >= 0x0F00 && c <= 0x0F17) && !(c >= 0x104A && c <= 0x104F)
        && !(c >= 0x17D4 && c <= 0x17DA);
}

// Letters and digits of every script, as the C library's Unicode tables class them.
bool isLetterOrDigit(char32_t c)
{
    // The locale is created once, on the first call, and kept for the life of the process; C++
    // makes this static initialisation happen only once even with threads. If newlocale cannot
    // load "C.UTF-8" it returns null, and every non-ASCII character is then refused below.
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
    // ASCII is tested directly, so its punctuation and symbols never pass, whatever the locale
    // says.
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!utf8)
        return false;
    return iswalnum_l(static_cast<wint_t>(c), utf8) != 0;
}

// Writes two lowercase hex digits per byte, high nibble first: byte 0x3A becomes "3a". This is the
// form that isLowerHex and secretFromHex accept back.
std::string toHex(const unsigned char *data, std::size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string out(2 * n, '0');
    for (std::size_t i = 0; i < n; ++i) {
        out[2 * i] = digits[data[i] >> 4];
        out[2 * i + 1] = digits[data[i] & 15];
    }
    return out;
}

// Key id 0 writes the v1 layout with no key field; any other id follows "v2.". For example, key 3,
// score 12, expiry 500 and id X give "v2.3.12.500.X", and the same with key 0 gives "v1.12.500.X".
std::string tokenPayload(const Token &token)
{
    const std::string rest = std::to_string(token.score) + '.' + std::to_string(token.expires) + '.' + token.id;
    return token.keyId == 0 ? "v1." + rest : "v2." + std::to_string(token.keyId) + '.' + rest;
}

// SHA-256 gives 32 bytes, hence 64 hex characters, which is the MAC length parseToken requires. A
// failure throws rather than returning a string that could never match.
std::string mac(const Secret &secret, std::string_view payload)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), secret.data(), int(secret.size()), reinterpret_cast<const unsigned char *>(payload.data()),
              payload.size(), out, &length))
        throw std::runtime_error("HMAC failed");
    return toHex(out, length);
}

// Empty text passes, so callers check the length first.
bool isLowerHex(std::string_view text)
{
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

} // namespace

// The first I, L and O split the code into four numbers and must come in that order. For score 12,
// a must be 2*12+1015=1039, b must be 12 minus its first digit (1), giving 11, and c must be
// 7*12=84, so the code is "W1039I11L84O12". Any mismatch, malformed number or score above
// kHighestScore yields nothing.
std::optional<int> decodeScoreCode(std::string_view code)
{
    // W a I b L c O S, each number plain decimal.
    if (code.size() < 8 || code.front() != 'W')
        return std::nullopt;
    // Each find takes the first occurrence. Because every number is digits only, a second I, L or
    // O lands inside a number, and plainNumber then refuses it.
    const std::size_t i = code.find('I');
    const std::size_t l = code.find('L');
    const std::size_t o = code.find('O');
    if (i == std::string_view::npos || l == std::string_view::npos || o == std::string_view::npos || !(i < l && l < o))
        return std::nullopt;
    const auto a = plainNumber(code.substr(1, i - 1));
    const auto b = plainNumber(code.substr(i + 1, l - i - 1));
    const auto c = plainNumber(code.substr(l + 1, o - l - 1));
    const std::string_view sText = code.substr(o + 1);
    const auto s = plainNumber(sText);
    if (!a || !b || !c || !s || *s > kHighestScore)
        return std::nullopt;
    // The leading digit is taken from the text: for "305" it is 3, so b must be 302.
    const long leading = sText.front() - '0';
    if (*a != 2 * *s + 1015 || *b != *s - leading || *c != 7 * *s)
        return std::nullopt;
    return int(*s);
}

// The inverse of decodeScoreCode. Score 0 gives "W1015I0L0O0" and score 5 gives "W1025I0L35O5",
// since 5 minus its own leading digit is 0.
std::string encodeScoreCode(int score)
{
    const std::string s = std::to_string(score);
    return 'W' + std::to_string(2 * score + 1015) + 'I' + std::to_string(score - (s.front() - '0')) + 'L'
        + std::to_string(7 * score) + 'O' + s;
}

// Rejects overlong forms, surrogates, values above U+10FFFF and sequences cut short. Empty text
// counts as valid.
bool isValidUtf8(std::string_view text)
{
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra;
        char32_t cp;
        char32_t least;
        // C2 is the lowest lead byte for two bytes, because C0 and C1 could only encode values
        // below 0x80.
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
            least = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
            least = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
            least = 0x10000;
        } else {
            return false; // a continuation byte first, C0/C1 (always overlong) or F5..FF
        }
        // Every continuation byte must lie inside the text: a three-byte lead in the last-but-one
        // place fails here.
        if (i + extra >= n)
            return false;
        for (int k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // The least value catches overlongs the lead byte alone cannot: E0 80 80 decodes to 0 but
        // needs at least 0x800. The upper bound catches F4 leads that go too high, such as F4 90
        // 80 80, which decodes to 0x110000.
        if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

// Expects text that has passed isValidUtf8. It does not check continuation bytes, and on a
// sequence cut short it keeps only the bits it has; checkName calls it only after that check.
std::u32string decodeUtf8(std::string_view text)
{
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
        for (int k = 1; k <= extra && i + k < text.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        out += cp;
        i += extra + 1;
    }
    return out;
}

// Writes the shortest form for each code point. It does not test its input for surrogates or
// values above U+10FFFF.
std::string encodeUtf8(std::u32string_view text)
{
    std::string out;
    for (const char32_t cp : text) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// A high surrogate followed by a low one becomes one code point: D83D DE00 gives 0x10000 + (0x3D
// << 10) + 0x200 = 0x1F600. A surrogate without a partner is passed on as its own value.
std::string encodeUtf8(std::u16string_view text)
{
    std::u32string points;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t u = text[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size()) {
            const char32_t low = text[i + 1];
            if (low >= 0xDC00 && low <= 0xDFFF) {
                u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        points += u;
    }
    return encodeUtf8(points);
}

// Leading and trailing blanks are dropped and each run of blanks inside is reduced to one. The
// length limit counts code points after that tidying, so a combining mark counts as one character.
// The first character that is not allowed ends the check at once.
NameCheck checkName(std::string_view raw)
{
    NameCheck result;
    if (!isValidUtf8(raw)) {
        result.problem = NameProblem::BadEncoding;
        return result;
    }
    const std::u32string points = decodeUtf8(raw);
    std::u32string name;
    bool pendingBlank = false;
    for (const char32_t c : points) {
        // A blank only sets the flag, and the blank is written before the next other character.
        // Trailing blanks therefore never reach the name, and "  a   b " becomes "a b".
        if (c == U' ') {
            pendingBlank = !name.empty();
            continue;
        }
        if (pendingBlank)
            name += U' ';
        pendingBlank = false;
        // A combining mark needs a letter or digit just before it. A name cannot start with one, a
        // mark cannot follow a blank, and two marks in a row fail, since the first mark is not a
        // letter or digit.
        const bool allowed = isLetterOrDigit(c) || c == U'.' || c == U'-' || c == U'\'' || c == U'_'
            || (isCombiningMark(c) && !name.empty() && isLetterOrDigit(name.back()));
        if (!allowed) {
            result.problem = NameProblem::BadCharacter;
            return result;
        }
        name += c;
    }
    // Emptiness is tested after tidying, so a name of blanks alone is Empty, not BadCharacter.
    if (name.empty())
        result.problem = NameProblem::Empty;
    else if (name.size() > std::size_t(kNameMaxLength))
        result.problem = NameProblem::TooLong;
    else
        result.name = encodeUtf8(name);
    return result;
}

// The messages are plain text and are escaped when a page shows them. None gives the empty string,
// which scorePage treats as no problem to show.
std::string describe(NameProblem problem)
{
    switch (problem) {
    case NameProblem::None:
        return {};
    case NameProblem::Empty:
        return "Please type a name: it cannot be empty.";
    case NameProblem::TooLong:
        return "That name is too long: at most 24 characters, please.";
    case NameProblem::BadEncoding:
        return "That name did not arrive as readable text. Please type it again.";
    case NameProblem::BadCharacter:
        return "A name may hold letters, digits, blanks and the signs . - ' _ only.";
    }
    // Reached only for a value outside the named enumerators.
    return {};
}

// Pairs are split at &, and key and value at the first =. An empty body gives an empty map, and a
// pair without = gets an empty value. An empty key (from "&&" or a trailing &), a bad escape, or a
// repeated key makes the whole body invalid rather than keeping one of the values.
std::optional<std::map<std::string, std::string>> parseForm(std::string_view body)
{
    std::map<std::string, std::string> fields;
    if (body.empty())
        return fields;
    std::size_t start = 0;
    // The <= lets the text after the last & still be read, and the break below ends the loop. So
    // "a=1&" yields a second, empty pair and fails.
    while (start <= body.size()) {
        std::size_t end = body.find('&', start);
        if (end == std::string_view::npos)
            end = body.size();
        const std::string_view pair = body.substr(start, end - start);
        const std::size_t eq = pair.find('=');
        const auto key = percentDecode(pair.substr(0, eq), true);
        // Without an =, substr(0, npos) passes the whole pair as the key.
        const auto value = percentDecode(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1), true);
        if (!key || !value || key->empty())
            return std::nullopt;
        if (!fields.emplace(*key, *value).second)
            return std::nullopt;
        start = end + 1;
        if (end == body.size())
            break;
    }
    return fields;
}

// Paths keep + as it stands. A bad escape, invalid UTF-8 or any zero byte (such as one written
// %00) gives nothing.
std::optional<std::string> decodePath(std::string_view path)
{
    auto decoded = percentDecode(path, false);
    if (!decoded || !isValidUtf8(*decoded) || decoded->find('\0') != std::string::npos)
        return std::nullopt;
    return decoded;
}

// RAND_bytes returns 1 on success. Anything else throws, so the caller never goes on with bytes
// that were not filled.
void randomBytes(unsigned char *out, std::size_t n)
{
    if (RAND_bytes(out, int(n)) != 1)
        throw std::runtime_error("no random bytes from the system");
}

// The token text is the payload, a dot, then the 64-character hex MAC of that payload.
std::string signToken(const Secret &secret, const Token &token)
{
    const std::string payload = tokenPayload(token);
    return payload + '.' + mac(secret, payload);
}

namespace {

// 16 random bytes give the 32 hex characters parseToken requires. The expiry is whole seconds
// since the clock's epoch, taken after the lifetime has been added.
Token freshToken(std::int64_t keyId, int score, Clock::time_point now)
{
    unsigned char id[16];
    randomBytes(id, sizeof id);
    Token token;
    token.keyId = keyId;
    token.score = score;
    token.expires = std::chrono::duration_cast<std::chrono::seconds>((now + kTokenLifetime).time_since_epoch()).count();
    token.id = toHex(id, sizeof id);
    return token;
}

// Digits only, no leading zero, at most `digits` of them.
bool plainDigits(std::string_view text, std::size_t digits)
{
    // Unlike plainNumber, "0" itself fails here, so a key id or expiry of zero is refused. This is
    // why key id 0 can only travel in the v1 layout.
    return !text.empty() && text.size() <= digits && text.front() != '0'
        && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// v1.<score>.<expires>.<id>.<mac> (before keys had ids) or v2.<key>.<score>.<expires>.<id>.<mac>.
// The token's fields, the signed text and the MAC; nothing when any part is out of shape.
struct ParsedToken {
    Token token;
    std::string_view payload;
    std::string_view mac;
};

// The prefix decides between six parts and five, and the last part must contain no further dot.
// Text that does not start with "v2." must start with "v1". The payload is everything before the
// final dot, so the MAC is checked over exactly the text it arrived with.
std::optional<ParsedToken> parseToken(std::string_view text)
{
    // rfind with a start position of 0 only matches at the beginning, so this is a starts-with
    // test.
    const std::size_t count = text.rfind("v2.", 0) == 0 ? 6 : 5;
    std::string_view parts[6];
    std::size_t start = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t dot = k + 1 < count ? text.find('.', start) : text.size();
        if (dot == std::string_view::npos || (k + 1 == count && text.find('.', start) != std::string_view::npos))
            return std::nullopt;
        parts[k] = text.substr(start, dot - start);
        start = dot + 1;
    }
    ParsedToken parsed;
    std::size_t at = 1;
    if (count == 6) {
        if (!plainDigits(parts[1], 18))
            return std::nullopt;
        // Cannot fail: eighteen digits always fit in a signed 64-bit value. The same holds for the
        // twelve-digit expiry below.
        std::from_chars(parts[1].data(), parts[1].data() + parts[1].size(), parsed.token.keyId);
        at = 2;
    } else if (parts[0] != "v1") {
        return std::nullopt;
    }
    // The score keeps plainNumber's rule, so 0 is accepted here, unlike key ids and expiries.
    const auto s = plainNumber(parts[at]);
    const std::string_view expiry = parts[at + 1], id = parts[at + 2], mac = parts[at + 3];
    // The MAC only has to be 64 characters long here. Its content is judged when checkToken
    // compares it.
    if (!s || !plainDigits(expiry, 12) || id.size() != 32 || !isLowerHex(id) || mac.size() != 64)
        return std::nullopt;
    std::from_chars(expiry.data(), expiry.data() + expiry.size(), parsed.token.expires);
    parsed.token.score = int(*s);
    parsed.token.id = std::string(id);
    parsed.payload = text.substr(0, text.size() - mac.size() - 1);
    parsed.mac = mac;
    return parsed;
}

} // namespace

// Writes key id 0, so tokens made with a bare secret always use the v1 layout.
std::string issueToken(const Secret &secret, int score, Clock::time_point now)
{
    return signToken(secret, freshToken(0, score, now));
}

std::string issueToken(const SigningKey &key, int score, Clock::time_point now)
{
    return signToken(key.secret, freshToken(key.id, score, now));
}

// Checks run in a fixed order: shape, key lookup, MAC, then score, expiry and lifetime. For
// Malformed and BadSignature the token in the result stays default. A token counts as expired from
// its expiry second itself: at expires == seconds it is Expired.
TokenCheck checkToken(const KeyLookup &keys, std::string_view text, int score, Clock::time_point now)
{
    TokenCheck result;
    const auto parsed = parseToken(text);
    if (!parsed) {
        result.problem = TokenProblem::Malformed;
        return result;
    }
    const std::int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    const bool expired = seconds >= parsed->token.expires;
    // The lookup decides which secrets belong to the key id. It may return several, and a match
    // with any one of them counts.
    const std::vector<Secret> secrets = keys(parsed->token.keyId);
    if (secrets.empty()) {
        // Nothing left to check it with: the truth is that it expired, or that the site let
        // its key go; unless it claims a validity no form of ours ever had, which is made up.
        if (!expired && parsed->token.expires - seconds > kTokenLifetime.count()) {
            result.problem = TokenProblem::BadSignature;
            return result;
        }
        result.token = parsed->token;
        result.problem = expired ? TokenProblem::Expired : TokenProblem::KeyGone;
        return result;
    }
    const bool signedByUs = std::any_of(secrets.begin(), secrets.end(), [&](const Secret &secret) {
        const std::string expected = mac(secret, parsed->payload);
        // Both strings are 64 characters here, so the compare covers the whole MAC. CRYPTO_memcmp
        // takes the same time wherever the bytes differ.
        return CRYPTO_memcmp(expected.data(), parsed->mac.data(), expected.size()) == 0;
    });
    if (!signedByUs) {
        result.problem = TokenProblem::BadSignature;
        return result;
    }
    result.token = parsed->token;
    // A signed token for another score is WrongScore even when it has also expired, for example a
    // token for 12 sent with the code for 13.
    if (result.token.score != score)
        result.problem = TokenProblem::WrongScore;
    else if (expired)
        result.problem = TokenProblem::Expired;
    else if (result.token.expires - seconds > kTokenLifetime.count())
        // Signed by us, yet valid for longer than any form is: the clock of the machine that
        // made it was ahead. Taking it would let a used form list again once its id is forgotten.
        result.problem = TokenProblem::TooFarAhead;
    return result;
}

// Wraps the single secret as a lookup that returns it for every key id, so v1 and v2 tokens alike
// are checked against it.
TokenCheck checkToken(const Secret &secret, std::string_view text, int score, Clock::time_point now)
{
    return checkToken([&secret](std::int64_t) { return std::vector<Secret>{secret}; }, text, score, now);
}

std::string secretToHex(const Secret &secret)
{
    return toHex(secret.data(), secret.size());
}

// Only 64 lowercase hex digits are accepted, and each pair becomes one byte: "a0" gives 160.
std::optional<Secret> secretFromHex(std::string_view text)
{
    if (text.size() != 64 || !isLowerHex(text))
        return std::nullopt;
    Secret secret{};
    for (std::size_t i = 0; i < secret.size(); ++i) {
        const auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
        secret[i] = static_cast<unsigned char>(digit(text[2 * i]) * 16 + digit(text[2 * i + 1]));
    }
    return secret;
}

// Escapes the five characters that matter in element text and in quoted attribute values, so the
// output can go in either place. All other bytes, including those of multibyte UTF-8, pass
// unchanged.
std::string escapeHtml(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 16);
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

// At most one call per second gets true on each object. The lock makes concurrent callers see a
// single winner. A time earlier than last_ is taken as true and becomes the new last_.
bool OncePerSecond::take(Clock::time_point now)
{
    std::lock_guard lock(mutex_);
    // A clock set back must not stop the reads for good.
    if (now >= last_ && now - last_ < std::chrono::seconds(1))
        return false;
    last_ = now;
    return true;
}

} // namespace qex::site
