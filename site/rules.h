#pragma once

// The site's rules, free of HTTP and storage: decoding the score code, names, the listing
// token, and the strict text decoding that the parsers share.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qex::site {

// The largest streak the game can send: its code's biggest number, 7S, must fit 16 bits.
inline constexpr int kHighestScore = 4681;

// The code the game sends, W<2S+1015>I<S - leading digit of S>L<7S>O<S>. The streak S when
// every number is plain decimal (no sign, no leading zeros), S is within 0..kHighestScore
// and the three check numbers agree with it; nothing otherwise.
std::optional<int> decodeScoreCode(std::string_view code);

// The code for a streak, as the game builds it (for links and tests).
std::string encodeScoreCode(int score);

// True when text is well-formed UTF-8: no overlong forms, no surrogates, nothing above
// U+10FFFF, no truncated sequence.
bool isValidUtf8(std::string_view text);

// Decodes valid UTF-8 into code points; call only on text that isValidUtf8 accepted.
std::u32string decodeUtf8(std::string_view text);
std::string encodeUtf8(std::u32string_view text);
std::string encodeUtf8(std::u16string_view text);

// Why a name was refused, in words for the player.
enum class NameProblem { None, Empty, TooLong, BadEncoding, BadCharacter };
inline constexpr int kNameMaxLength = 24;

struct NameCheck {
    std::string name; // trimmed, inner runs of blanks made one; valid only with None
    NameProblem problem = NameProblem::None;
};

// A name for the list: 1 to 24 characters (code points) after trimming, each a letter of any
// script (with its combining marks), a digit, a blank, or one of . - ' _
NameCheck checkName(std::string_view raw);
std::string describe(NameProblem problem);

// application/x-www-form-urlencoded, strictly: every key at most once, `%` followed by two
// hex digits, `+` a blank. Nothing when malformed or a key repeats.
std::optional<std::map<std::string, std::string>> parseForm(std::string_view body);

// Percent-decodes a path strictly (a `+` stays a `+`). Nothing when an escape is malformed
// or the result is not valid UTF-8 or holds a NUL.
std::optional<std::string> decodePath(std::string_view path);

// The listing token: the key that signed it, the streak it was issued for, an expiry and a
// random id, signed with HMAC-SHA256. It is all the state a score form carries, so no cookie is
// needed; its id is recorded when it is used, so it lists once. The keys live in the store, so
// that every instance checks what any other issued.
using Secret = std::array<unsigned char, 32>;
using Clock = std::chrono::system_clock;
inline constexpr std::chrono::seconds kTokenLifetime{std::chrono::hours(24)};

struct Token {
    std::int64_t keyId = 0;   // 0: a token from before keys had ids, signed with the old secret file
    int score = 0;
    std::int64_t expires = 0; // seconds since the epoch, UTC
    std::string id;           // 32 hex digits
};

struct SigningKey {
    std::int64_t id = 0;
    Secret secret{};
};

// The secrets that may have signed a token naming keyId: one, or none when that key is gone;
// for keyId 0, every secret taken over from an old secret file.
// Lets one caller through a second however many ask: a store read that a made-up id may ask
// for, so that a flood of them cannot hammer the store.
class OncePerSecond {
public:
    bool take(Clock::time_point now);

private:
    std::mutex mutex_;
    Clock::time_point last_{};
};

using KeyLookup = std::function<std::vector<Secret>(std::int64_t keyId)>;

enum class TokenProblem { None, Malformed, BadSignature, WrongScore, Expired, KeyGone, TooFarAhead };

std::string issueToken(const SigningKey &key, int score, Clock::time_point now);
// Signs a token as given (its keyId says which format), for tests and the fuzzer.
std::string signToken(const Secret &secret, const Token &token);
// A token with the old format (keyId 0), under one secret.
std::string issueToken(const Secret &secret, int score, Clock::time_point now);

struct TokenCheck {
    Token token;
    TokenProblem problem = TokenProblem::None;
};
TokenCheck checkToken(const KeyLookup &keys, std::string_view text, int score, Clock::time_point now);
// Under one secret, whatever key id the token names.
TokenCheck checkToken(const Secret &secret, std::string_view text, int score, Clock::time_point now);

// A secret as 64 lower-case hex digits, and back (nothing when the text is not one).
std::string secretToHex(const Secret &secret);
std::optional<Secret> secretFromHex(std::string_view text);

// Random bytes from the system's generator; throws when it fails.
void randomBytes(unsigned char *out, std::size_t n);

// HTML text and attribute escaping.
std::string escapeHtml(std::string_view text);

} // namespace qex::site
