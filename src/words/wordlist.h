#pragma once

#include <QString>

#include <array>

namespace qex {

// The declared bound of the two word arrays and the number of entries that are filled.
inline constexpr int kWordCapacity = 4900;
inline constexpr int kWordCount = 4877;

// A string array indexed from 1 to kWordCapacity, read as Words(i). Every element starts
// empty. An index outside the bound is a programming error and stops the program.
class WordArray
{
public:
    const QString &operator()(int index) const { return m_items[slot(index)]; }
    QString &operator()(int index) { return m_items[slot(index)]; }

private:
    static std::size_t slot(int index);
    std::array<QString, kWordCapacity> m_items;
};

// The consecutive runs of the list that each loader fills.
struct WordRange {
    int first;
    int last;
};
inline constexpr WordRange kLoadWordListRange{1, 1163};
inline constexpr WordRange kMoreWords2Range{1164, 2329};
inline constexpr WordRange kMoreWords3Range{2330, 3602};
inline constexpr WordRange kMoreWords4Range{3603, 4877};

// The four loaders fill their runs in ascending order, word then definition. Called once
// each, in this order, while the main window loads.
void LoadWordList(WordArray &words, WordArray &definitions);
void MoreWords2(WordArray &words, WordArray &definitions);
void MoreWords3(WordArray &words, WordArray &definitions);
void MoreWords4(WordArray &words, WordArray &definitions);

} // namespace qex
