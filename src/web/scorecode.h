#pragma once

#include "engine/integer.h"

#include <QString>

#include <optional>

namespace qex {

// The highest score whose code stays within 16-bit arithmetic (7 x 4681 = 32767).
inline constexpr Integer kHighestSubmittableScore = 4681;

// The score code sent with a submission: "W", 2S + 1015, "I", S minus its leading digit,
// "L", 7S, "O", S. Empty when a step would leave the 16-bit range, since a wrapped code
// must never be sent; for a negative score too, which has no leading digit.
std::optional<QString> scoreCode(Integer score);

} // namespace qex
