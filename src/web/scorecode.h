#pragma once

#include <QString>

#include <optional>

namespace qex {

// The site decodes the score code with 16-bit arithmetic, so its largest number, 7S, must
// stay within 32767: 7 x 4681 = 32767.
inline constexpr int kHighestSubmittableScore = 4681;

// The score code sent with a submission: "W", 2S + 1015, "I", S minus its leading digit,
// "L", 7S, "O", S. Empty for a score above kHighestSubmittableScore, whose code the site
// would read wrapped, and for a negative one, which has no leading digit.
std::optional<QString> scoreCode(int score);

} // namespace qex
