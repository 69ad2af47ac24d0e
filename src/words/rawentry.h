#pragma once

#include <string_view>

namespace qex::words {

// The number of entries. Entries are numbered from 1 to kCount, in the order of words.tsv;
// the number is an entry's only identity (a word may stand twice with two definitions).
inline constexpr int kCount = 4877;

// An entry of the built-in list straight from the constant table, for programs that do not
// use Qt (the maker's site). The views point into the table; the definition keeps its
// leading blank. Numbers run from 1 to kCount; out of range gives empty views.
struct RawEntry {
    std::u16string_view word;
    std::u16string_view definition;
};

RawEntry rawEntry(int number);

} // namespace qex::words
