#include "words/wordlist.h"

#include "words/wordtable.h"

#include <QtGlobal>

namespace qex {

std::size_t WordArray::slot(int index)
{
    if (index < 1 || index > kWordCapacity)
        qFatal("Word index %d outside 1 to %d", index, kWordCapacity);
    return std::size_t(index - 1);
}

namespace {

void loadRange(WordRange range, WordArray &words, WordArray &definitions)
{
    Q_ASSERT(detail::kWordTableSize == kWordCount);
    for (int i = range.first; i <= range.last; ++i) {
        const detail::WordTableEntry &entry = detail::kWordTable[i - 1];
        // The table is static and immutable, so the strings can share it instead of copying.
        words(i) = QString::fromRawData(reinterpret_cast<const QChar *>(entry.word),
                                        int(std::char_traits<char16_t>::length(entry.word)));
        definitions(i) = QString::fromRawData(reinterpret_cast<const QChar *>(entry.definition),
                                              int(std::char_traits<char16_t>::length(entry.definition)));
    }
}

} // namespace

void LoadWordList(WordArray &words, WordArray &definitions) { loadRange(kLoadWordListRange, words, definitions); }
void MoreWords2(WordArray &words, WordArray &definitions) { loadRange(kMoreWords2Range, words, definitions); }
void MoreWords3(WordArray &words, WordArray &definitions) { loadRange(kMoreWords3Range, words, definitions); }
void MoreWords4(WordArray &words, WordArray &definitions) { loadRange(kMoreWords4Range, words, definitions); }

} // namespace qex
