// The site's rules on their own: score codes, names, forms, paths, tokens, escaping.
#include "rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace qex::site;
using namespace std::chrono_literals;

namespace {

// One table row for the score-code test; an empty score means decodeScoreCode must reject the text
// outright.
struct CodeCase {
    const char *name;
    std::string code;
    std::optional<int> score;
};

// The cases pin down the accepted form: upper-case letters in the order W, I, L, O, and plain
// decimal numbers with no sign, blank or leading zero. No trailing bytes are allowed, and the
// fields must agree with each other, since changing any one field alone fails. The highest code's
// L field is 32767, the largest signed 16-bit value, so the next score up is refused whether its L
// is written as 32774 or wrapped negative.
TEST(ScoreCode, DecodesOnlyWhatTheGameSends)
{
    const std::vector<CodeCase> cases = {
        {"zero", "W1015I0L0O0", 0},
        {"three", "W1021I0L21O3", 3},
        {"ten", "W1035I9L70O10", 10},
        {"twelve", "W1039I11L84O12", 12},
        {"hundred", "W1215I99L700O100", 100},
        {"highest", "W10377I4677L32767O4681", 4681},
        {"one above highest", "W10379I4678L32774O4682", std::nullopt},
        {"wrapped 16-bit", "W10379I4678L-32762O4682", std::nullopt},
        {"plus sign on S", "W1021I0L21O+3", std::nullopt},
        {"minus sign on S", "W1009I-4L-21O-3", std::nullopt},
        {"plus sign on a", "W+1021I0L21O3", std::nullopt},
        {"leading zero on S", "W1021I0L21O03", std::nullopt},
        {"leading zero on c", "W1021I0L021O3", std::nullopt},
        {"leading zero on b", "W1039I011L84O12", std::nullopt},
        {"a inconsistent", "W1022I0L21O3", std::nullopt},
        {"b inconsistent", "W1021I1L21O3", std::nullopt},
        {"c inconsistent", "W1021I0L22O3", std::nullopt},
        {"S changed alone", "W1021I0L21O4", std::nullopt},
        {"lower case", "w1021i0l21o3", std::nullopt},
        {"letters out of order", "W1021L21I0O3", std::nullopt},
        {"empty number", "W1015IL0O0", std::nullopt},
        {"trailing junk", "W1021I0L21O3x", std::nullopt},
        {"blank inside", "W1021I0L21O 3", std::nullopt},
        {"huge number", "W99999999999999999999I0L21O3", std::nullopt},
        {"empty", "", std::nullopt},
        {"NUL inside", std::string("W1021I0L21O3\0", 13), std::nullopt},
        {"Arabic-Indic digits", "W1021I0L21O\xd9\xa3", std::nullopt},
    };
    // SCOPED_TRACE puts the case name in any failure message, so a failing row can be found in a
    // long table.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeScoreCode(c.code), c.score);
    }
}

TEST(ScoreCode, EveryScoreTheGameCanSendRoundTrips)
{
    // Every score from 0 to kHighestScore is encoded and decoded back. ASSERT stops at the first
    // mismatch and prints the offending code rather than flooding the log.
    for (int s = 0; s <= kHighestScore; ++s)
        ASSERT_EQ(decodeScoreCode(encodeScoreCode(s)), s) << encodeScoreCode(s);
    // Pins the exact text for the top score so that the encoder's format cannot drift while still
    // round-tripping.
    EXPECT_EQ(encodeScoreCode(4681), "W10377I4677L32767O4681");
}

// The stored field is only compared when problem is None; for rejected names it is left empty.
struct NameCase {
    const char *name;
    std::string raw;
    NameProblem problem;
    std::string stored;
};

// Length is counted in characters, not bytes: 24 copies of a two-byte letter pass, while 25 ASCII
// letters fail. The limit applies after outer blanks are trimmed and inner runs of blanks are
// collapsed to one. Letters from any script and combining marks that follow a letter are allowed.
// A mark with no letter before it, markup signs, control characters and emoji are bad characters.
// Malformed UTF-8 is reported separately, as BadEncoding.
TEST(Names, OneToTwentyFourLettersDigitsBlanksAndFourSigns)
{
    const std::vector<NameCase> cases = {
        {"plain", "Ann", NameProblem::None, "Ann"},
        {"trimmed, inner blanks one", "  Ann   Lee  ", NameProblem::None, "Ann Lee"},
        {"signs", "J.R. O'Neil-Smith_2", NameProblem::None, "J.R. O'Neil-Smith_2"},
        {"accented Latin", "Zoë Ørsted", NameProblem::None, "Zoë Ørsted"},
        {"decomposed accent", "Zoe\xcc\x88", NameProblem::None, "Zoe\xcc\x88"},
        {"Cyrillic", "Анна", NameProblem::None, "Анна"},
        {"Greek", "Ελένη", NameProblem::None, "Ελένη"},
        {"Chinese", "王小明", NameProblem::None, "王小明"},
        {"Arabic", "ليلى", NameProblem::None, "ليلى"},
        {"Devanagari with vowel signs", "प्रिया", NameProblem::None, "प्रिया"},
        {"one character", "x", NameProblem::None, "x"},
        {"24 characters", std::string(24, 'a'), NameProblem::None, std::string(24, 'a')},
        {"24 two-byte characters", [] { std::string s; for (int i = 0; i < 24; ++i) s += "é"; return s; }(),
         NameProblem::None, [] { std::string s; for (int i = 0; i < 24; ++i) s += "é"; return s; }()},
        {"25 characters", std::string(25, 'a'), NameProblem::TooLong, ""},
        {"25 after trimming counts", "  " + std::string(25, 'b') + "  ", NameProblem::TooLong, ""},
        {"empty", "", NameProblem::Empty, ""},
        {"blanks only", "    ", NameProblem::Empty, ""},
        {"markup", "<b>Ann</b>", NameProblem::BadCharacter, ""},
        {"script", "<script>alert(1)</script>", NameProblem::BadCharacter, ""},
        {"SQL", "x'; DROP TABLE entries;--", NameProblem::BadCharacter, ""},
        {"ampersand", "Tom & Jerry", NameProblem::BadCharacter, ""},
        {"tab", "Ann\tLee", NameProblem::BadCharacter, ""},
        {"new line", "Ann\nLee", NameProblem::BadCharacter, ""},
        {"NUL", std::string("Ann\0", 4), NameProblem::BadCharacter, ""},
        {"emoji", "Ann \xf0\x9f\x98\x80", NameProblem::BadCharacter, ""},
        {"right-to-left override", "Ann\xe2\x80\xae", NameProblem::BadCharacter, ""},
        {"mark with no letter", "\xcc\x88x", NameProblem::BadCharacter, ""},
        {"invalid byte", "Ann\xff", NameProblem::BadEncoding, ""},
        {"overlong slash", "Ann\xc0\xaf", NameProblem::BadEncoding, ""},
        {"overlong three bytes", "\xe0\x80\xaf", NameProblem::BadEncoding, ""},
        {"surrogate", "\xed\xa0\x80", NameProblem::BadEncoding, ""},
        {"above U+10FFFF", "\xf4\x90\x80\x80", NameProblem::BadEncoding, ""},
        {"truncated", "Ann\xe2\x82", NameProblem::BadEncoding, ""},
        {"lone continuation", "\x80""Ann", NameProblem::BadEncoding, ""},
        {"Latin-1 encoded", "Zo\xeb", NameProblem::BadEncoding, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const NameCheck check = checkName(c.raw);
        // The enums are compared as ints so that gtest can print both values when they differ.
        EXPECT_EQ(int(check.problem), int(c.problem));
        // On failure only the message is checked: every problem must have a non-empty description
        // for the user.
        if (c.problem == NameProblem::None)
            EXPECT_EQ(check.name, c.stored);
        else
            EXPECT_FALSE(describe(check.problem).empty());
    }
}

// Strict decoding must refuse overlong forms, surrogates, values past the top code point,
// truncated sequences and bytes that can never start one. Every string it accepts must re-encode
// to exactly the same bytes.
TEST(Utf8, StrictDecodingMatchesEncoding)
{
    const std::vector<std::pair<const char *, bool>> cases = {
        {"", true}, {"abc", true}, {"\xc2\x80", true}, {"\xdf\xbf", true}, {"\xe0\xa0\x80", true},
        {"\xef\xbf\xbf", true}, {"\xf0\x90\x80\x80", true}, {"\xf4\x8f\xbf\xbf", true},
        {"\xc1\xbf", false}, {"\xe0\x9f\xbf", false}, {"\xf0\x8f\xbf\xbf", false}, {"\xf5\x80\x80\x80", false},
        {"\xed\xbf\xbf", false}, {"\xc2", false}, {"\xe2\x82", false}, {"\xfe", false},
    };
    for (const auto &[text, valid] : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(text)));
        EXPECT_EQ(isValidUtf8(text), valid);
        if (valid)
            EXPECT_EQ(encodeUtf8(decodeUtf8(text)), text);
    }
    // The UTF-16 overload must join a surrogate pair into one four-byte sequence, not encode each
    // half separately.
    EXPECT_EQ(encodeUtf8(std::u16string_view(u"caf\u00e9 \U0001F600")), "café \xf0\x9f\x98\x80");
}

// An empty fields value means parseForm rejects the whole body, not just the bad pair.
struct FormCase {
    const char *name;
    const char *body;
    std::optional<std::map<std::string, std::string>> fields;
};

// Keys and values are percent-decoded, and '+' becomes a blank. A pair without '=' gets an empty
// value. Duplicates are detected after decoding, so an escaped copy of a key still counts as a
// repeat. Any bad escape, empty key or empty pair, including one left by a trailing '&', makes the
// entire form nullopt. An empty body is a valid, empty map.
TEST(Forms, StrictUrlEncoding)
{
    using Map = std::map<std::string, std::string>;
    const std::vector<FormCase> cases = {
        {"empty", "", Map{}},
        {"one", "score=W1015I0L0O0", Map{{"score", "W1015I0L0O0"}}},
        {"three", "score=a&token=b&name=c", Map{{"score", "a"}, {"token", "b"}, {"name", "c"}}},
        {"plus and escapes", "name=Zo%C3%AB+Lee%27s", Map{{"name", "Zoë Lee's"}}},
        {"empty value", "name=", Map{{"name", ""}}},
        {"no equals sign", "name", Map{{"name", ""}}},
        {"escaped ampersand stays in value", "name=a%26b", Map{{"name", "a&b"}}},
        {"repeated key", "score=1&score=2", std::nullopt},
        {"repeated key, escaped", "score=1&sc%6fre=2", std::nullopt},
        {"bad escape", "name=%G1", std::nullopt},
        {"short escape", "name=%4", std::nullopt},
        {"escape at end", "name=%", std::nullopt},
        {"empty key", "=x", std::nullopt},
        {"empty pair", "a=1&&b=2", std::nullopt},
        {"trailing ampersand", "a=1&", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseForm(c.body), c.fields);
    }
}

// Unlike forms, '+' stays literal in paths. Dot segments decode but are not resolved or refused
// here. The decoded bytes must be valid UTF-8 with no NUL, so overlong escapes are rejected.
TEST(Paths, DecodedStrictly)
{
    const std::vector<std::pair<const char *, std::optional<std::string>>> cases = {
        {"/hGetScore.asp", "/hGetScore.asp"},
        {"/%68GetScore.asp", "/hGetScore.asp"},
        {"/a+b", "/a+b"},
        {"/%2e%2e/secret", "/../secret"},
        {"/%C3%A9", "/é"},
        {"/%C0%AE%C0%AE/", std::nullopt}, // overlong dots
        {"/%E0%80%AE", std::nullopt},
        {"/%FF", std::nullopt},
        {"/%00", std::nullopt},
        {"/%zz", std::nullopt},
        {"/%2", std::nullopt},
    };
    for (const auto &[path, decoded] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(decodePath(path), decoded);
    }
}

// Fills every byte with one value, giving distinct, repeatable keys from a single number.
Secret key(unsigned char fill)
{
    Secret s;
    s.fill(fill);
    return s;
}

TEST(Tokens, SignedForOneScoreUntilTheyExpire)
{
    const Secret secret = key(7);
    // A fixed instant keeps expiry checks deterministic regardless of the real clock.
    const auto now = Clock::time_point(std::chrono::seconds(1'800'000'000));
    const std::string good = issueToken(secret, 12, now);

    // A valid token with its fields, then the same with one part changed.
    Token fields = checkToken(secret, good, 12, now).token;
    EXPECT_EQ(fields.score, 12);
    // The id has a fixed length of 32 characters.
    EXPECT_EQ(fields.id.size(), 32u);
    // Two tokens for the same score issued at the same instant still get different ids.
    EXPECT_NE(checkToken(secret, issueToken(secret, 12, now), 12, now).token.id, fields.id);

    Token forgedScore = fields;
    forgedScore.score = 4000;
    Token later = fields;
    later.expires += 3600;
    std::string tampered = good;
    // Flips the MAC's last character, switching '0' and '1' and turning anything else into '0', so
    // the text always changes.
    tampered.back() = tampered.back() == '0' ? '1' : '0';
    // v1.<score>.<expires>.<id>.<mac>: flip one digit of the id.
    std::string flippedId = good;
    // The last dot precedes the MAC and the dot before that precedes the id, so one past it is
    // where the id starts.
    const std::size_t idAt = good.rfind('.', good.rfind('.') - 1) + 1;
    // Character 5 of the id always changes: 'a' becomes 'b' and anything else becomes 'a'.
    flippedId[idAt + 5] = flippedId[idAt + 5] == 'a' ? 'b' : 'a';
    Token upperId = fields;
    for (char &c : upperId.id)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    // If the id held no letters, toupper leaves it unchanged, so one upper-case letter is forced
    // in to keep the case meaningful.
    if (upperId.id == fields.id)
        upperId.id[0] = 'A';
    Token signedExpiry = fields;
    // A negative expiry is written with a sign. Signing it properly shows that the format check
    // refuses it before the MAC is considered.
    signedExpiry.expires = -fields.expires;

    struct Case {
        const char *name;
        std::string text;
        int score;
        Clock::time_point at;
        TokenProblem problem;
    };
    // The cases show that expiry is exclusive: one second before the lifetime ends passes, and the
    // exact end fails. The score, expiry, id and version are all bound to the text. Swapping in a
    // valid MAC from another token fails as a bad signature, while a structurally wrong token is
    // Malformed even when correctly signed.
    const std::vector<Case> cases = {
        {"valid", good, 12, now, TokenProblem::None},
        {"just before expiry", good, 12, now + kTokenLifetime - 1s, TokenProblem::None},
        {"expired", good, 12, now + kTokenLifetime, TokenProblem::Expired},
        {"sent with another score", good, 13, now, TokenProblem::WrongScore},
        {"score forged in the token", signToken(key(8), forgedScore), 4000, now, TokenProblem::BadSignature},
        {"expiry pushed back, same MAC", signToken(secret, later).substr(0, good.rfind('.')) + good.substr(good.rfind('.')), 12,
         now, TokenProblem::BadSignature},
        {"MAC tampered", tampered, 12, now, TokenProblem::BadSignature},
        {"id tampered", flippedId, 12, now, TokenProblem::BadSignature},
        {"signed with another key", issueToken(key(9), 12, now), 12, now, TokenProblem::BadSignature},
        {"empty", "", 12, now, TokenProblem::Malformed},
        {"missing MAC", good.substr(0, good.rfind('.')), 12, now, TokenProblem::Malformed},
        {"extra part", good + ".00", 12, now, TokenProblem::Malformed},
        {"other version", "v2" + good.substr(2), 12, now, TokenProblem::Malformed},
        {"upper-case id, signed", signToken(secret, upperId), 12, now, TokenProblem::Malformed},
        {"expiry with a sign, signed", signToken(secret, signedExpiry), 12, now, TokenProblem::Malformed},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(int(checkToken(secret, c.text, c.score, c.at).problem), int(c.problem));
    }
}

TEST(Html, EscapesEveryMarkupCharacter)
{
    EXPECT_EQ(escapeHtml(R"(<script>alert("x")</script> & 'y')"),
              "&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &amp; &#39;y&#39;");
    EXPECT_EQ(escapeHtml("Zoë"), "Zoë");
}

} // namespace

// Tokens that name their key: checked with that key only; a key that is gone, an expiry further
// ahead than one lifetime and the old format under taken-over secrets each tell apart.
TEST(Tokens, KeyedTokensAreCheckedWithTheKeyTheyName)
{
    // The same fixed instant as in the unkeyed test.
    const auto now = Clock::time_point(std::chrono::seconds(1'800'000'000));
    const SigningKey five{5, key(50)};
    const SigningKey six{6, key(60)};
    const Secret oldA = key(70), oldB = key(71);
    // Key id 0 stands for the old unkeyed format and may match either taken-over secret. Known ids
    // map to one secret, and an empty list means the key is gone.
    const KeyLookup keys = [&](std::int64_t id) -> std::vector<Secret> {
        if (id == 0)
            return {oldA, oldB};
        if (id == five.id)
            return {five.secret};
        if (id == six.id)
            return {six.secret};
        return {};
    };
    const std::string good = issueToken(five, 12, now);
    // rfind with position 0 is a prefix test. Keyed tokens begin v2, then the key id, then the
    // score.
    ASSERT_EQ(good.rfind("v2.5.12.", 0), 0u) << good;
    Token fields = checkToken(keys, good, 12, now).token;
    EXPECT_EQ(fields.keyId, 5);
    Token claimsSix = fields;
    claimsSix.keyId = 6;
    Token unknown = fields;
    unknown.keyId = 7;
    Token farAhead = fields;
    farAhead.expires += 61;
    // Replaces the leading "v2.5" with "v2.05", so only the key id's written form differs.
    const std::string zeroKey = "v2.05" + good.substr(4);

    struct Case {
        const char *name;
        std::string text;
        Clock::time_point at;
        TokenProblem problem;
    };
    // Expiry is checked before the key lookup: a gone key on an expired token reports Expired. At
    // creation, an expiry 61 seconds past a full lifetime is TooFarAhead; checked 61 seconds
    // later, it is exactly one lifetime ahead and passes. With a gone key and too distant an
    // expiry, the expected result is BadSignature, not KeyGone.
    const std::vector<Case> cases = {
        {"valid", good, now, TokenProblem::None},
        {"a minute after it was made", good, now + 60s, TokenProblem::None},
        {"expired", good, now + kTokenLifetime, TokenProblem::Expired},
        {"another key's id on it", signToken(five.secret, claimsSix), now, TokenProblem::BadSignature},
        {"key id changed, same MAC", signToken(five.secret, claimsSix).substr(0, good.rfind('.')) + good.substr(good.rfind('.')),
         now, TokenProblem::BadSignature},
        {"its key is gone", signToken(five.secret, unknown), now, TokenProblem::KeyGone},
        {"its key is gone, and it expired", signToken(five.secret, unknown), now + kTokenLifetime, TokenProblem::Expired},
        {"valid for longer than a lifetime", signToken(five.secret, farAhead), now, TokenProblem::TooFarAhead},
        {"its key is gone, valid for longer than a lifetime", signToken(five.secret, [&] {
             // Combines the missing key id 7 with the too-distant expiry.
             Token t = unknown;
             t.expires = farAhead.expires;
             return t;
         }()), now, TokenProblem::BadSignature},
        {"made by a clock a minute ahead, checked later", signToken(five.secret, farAhead), now + 61s, TokenProblem::None},
        {"old format, first old secret", issueToken(oldA, 12, now), now, TokenProblem::None},
        {"old format, second old secret", issueToken(oldB, 12, now), now, TokenProblem::None},
        {"old format, unknown secret", issueToken(key(72), 12, now), now, TokenProblem::BadSignature},
        {"key id with a leading zero", zeroKey, now, TokenProblem::Malformed},
        {"key id zero", "v2.0" + good.substr(4), now, TokenProblem::Malformed},
        {"no key id", "v2" + good.substr(4), now, TokenProblem::Malformed},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(int(checkToken(keys, c.text, 12, c.at).problem), int(c.problem));
    }
    // With no secret taken over, an old-format form's key is gone.
    const KeyLookup noOld = [&](std::int64_t id) { return id == 5 ? std::vector<Secret>{five.secret} : std::vector<Secret>{}; };
    EXPECT_EQ(int(checkToken(noOld, issueToken(oldA, 12, now), 12, now).problem), int(TokenProblem::KeyGone));
}

TEST(Tokens, SecretsAsHex)
{
    // A secret is 32 bytes, written as 64 lower-case hex digits.
    const Secret s = key(0xa7);
    std::string expected;
    for (int i = 0; i < 32; ++i)
        expected += "a7";
    EXPECT_EQ(secretToHex(s), expected);
    EXPECT_EQ(secretFromHex(secretToHex(s)), s);
    // Wrong length, upper-case digits and non-hex characters are each refused.
    EXPECT_FALSE(secretFromHex(std::string(63, 'a')));
    EXPECT_FALSE(secretFromHex(std::string(64, 'A')));
    EXPECT_FALSE(secretFromHex(std::string(64, 'g')));
}
