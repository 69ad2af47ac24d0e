#include "game/wordsource.h"

#include <chrono>
#include <cmath>

namespace qex {

WordEntry RandomWordSource::nextEntry()
{
    return words::entry(nextNumber());
}

int RandomWordSource::nextNumber()
{
    m_state = quint64(std::chrono::steady_clock::now().time_since_epoch().count());
    return pickEntryNumber(nextUniform());
}

float RandomWordSource::nextUniform()
{
    // SplitMix64: neighbouring clock readings give unrelated outputs.
    m_state += 0x9E3779B97F4A7C15ull;
    quint64 z = m_state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // The top 24 bits fill a float's mantissa exactly: r is a multiple of 2^-24 below 1.
    return float(z >> 40) * 0x1p-24f;
}

int pickEntryNumber(float r, int count)
{
    // Two single-precision steps; the library is built with contraction off, so no fused
    // multiply-add changes the rounding at the top of the range.
    const float scaled = r * float(count);
    const float shifted = scaled + 1.0f;
    return int(std::floor(shifted));
}

} // namespace qex
