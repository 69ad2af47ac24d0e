#pragma once

#include "words/wordlist.h"

#include <QtGlobal>

namespace qex {

// Where each round's word comes from. The game asks for one entry per round; tests lay the
// words they need through their own source.
class WordSource
{
public:
    virtual ~WordSource() = default;
    virtual WordEntry nextEntry() = 0;
};

// Picks uniformly from the built-in list, reseeding from a nanosecond clock before every
// pick, so nothing about one run's words carries over to the next. The same entry may come
// up twice in a row.
class RandomWordSource final : public WordSource
{
public:
    WordEntry nextEntry() override;
    // The number of the next entry, drawn as nextEntry() draws it.
    int nextNumber();

private:
    float nextUniform();

    quint64 m_state = 0;
};

// The entry number for a uniform r, 0 <= r < 1: the integer part of r * count + 1, in
// single precision, so 1 for r = 0 and count for the largest float below 1.
int pickEntryNumber(float r, int count = words::kCount);

} // namespace qex
