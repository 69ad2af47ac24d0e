#pragma once

#include "rawentry.h"

#include <QString>

namespace qex {

// One entry of the built-in list: a word or short phrase and its one-line definition, which
// is stored with one leading blank.
struct WordEntry {
    QString word;
    QString definition;
};

namespace words {

// The entry with the given number. Out of range is a programming error and stops the
// program. The strings share the constant table: nothing is copied.
WordEntry entry(int number);

} // namespace words
} // namespace qex
