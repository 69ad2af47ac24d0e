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
    // The table is static and immutable, so the strings share it instead of copying it.
    const auto text = [](quint32 from, quint32 to) {
        return QString::fromRawData(reinterpret_cast<const QChar *>(detail::kWordText + from), qsizetype(to - from));
    };
    for (int i = range.first; i <= range.last; ++i) {
        const quint32 *b = detail::kWordBoundaries + 2 * (i - 1);
        words(i) = text(b[0], b[1]);
        definitions(i) = text(b[1], b[2]);
    }
}

} // namespace

void LoadWordList(WordArray &words, WordArray &definitions) { loadRange(kLoadWordListRange, words, definitions); }
void MoreWords2(WordArray &words, WordArray &definitions) { loadRange(kMoreWords2Range, words, definitions); }
void MoreWords3(WordArray &words, WordArray &definitions) { loadRange(kMoreWords3Range, words, definitions); }
void MoreWords4(WordArray &words, WordArray &definitions) { loadRange(kMoreWords4Range, words, definitions); }

} // namespace qex
