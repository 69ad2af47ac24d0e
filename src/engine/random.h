#pragma once

#include <QtGlobal>

namespace qex {

// The uniform generator behind the word pick. Tests substitute the value r itself, so the
// pick formula they exercise is the real one.
class RandomSource
{
public:
    virtual ~RandomSource() = default;
    virtual void reseedFromClock() = 0;
    // The next value r, 0 <= r < 1.
    virtual float next() = 0;
};

// Reseeded from a nanosecond clock before every pick, so two picks in a row differ.
class ClockSeededRandom final : public RandomSource
{
public:
    void reseedFromClock() override;
    float next() override;

private:
    quint64 m_state = 0;
};

// The list index for a uniform r: the integer part of r * 4877 + 1 in single precision,
// so 1 for r = 0 and 4877 for the largest r below 1.
int pickWordIndex(float r);

} // namespace qex
