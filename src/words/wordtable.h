#pragma once

#include <QStringView>

namespace qex::detail {

// One row of the built-in list, as the build generated it from words.tsv.
struct WordTableEntry {
    const char16_t *word;
    const char16_t *definition;
};

extern const WordTableEntry kWordTable[];
extern const int kWordTableSize;

} // namespace qex::detail
