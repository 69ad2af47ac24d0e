#pragma once

#include <QtGlobal>

#include <limits>
#include <optional>

namespace qex {

// The game's counters are 16-bit signed integers whose arithmetic is checked: a result
// outside the range is never wrapped.
using Integer = qint16;

namespace integer {

inline constexpr int kMin = std::numeric_limits<Integer>::min();
inline constexpr int kMax = std::numeric_limits<Integer>::max();

constexpr std::optional<Integer> fromInt(int value)
{
    if (value < kMin || value > kMax)
        return std::nullopt;
    return Integer(value);
}

constexpr std::optional<Integer> add(Integer a, Integer b) { return fromInt(int(a) + int(b)); }
constexpr std::optional<Integer> subtract(Integer a, Integer b) { return fromInt(int(a) - int(b)); }
constexpr std::optional<Integer> multiply(Integer a, Integer b) { return fromInt(int(a) * int(b)); }

// For sums that cannot leave the range in a correct program: an overflow stops the program
// rather than letting a wrapped value corrupt the game.
inline Integer checked(std::optional<Integer> result)
{
    if (!result)
        qFatal("16-bit integer overflow");
    return *result;
}

// Adds and keeps the result at the limit of the range instead of overflowing.
constexpr Integer addSaturated(Integer a, Integer b)
{
    const int sum = int(a) + int(b);
    return Integer(sum > kMax ? kMax : sum < kMin ? kMin : sum);
}

} // namespace integer
} // namespace qex
