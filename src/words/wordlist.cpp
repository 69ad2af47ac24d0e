#include "words/wordlist.h"

#include "words/wordtable.h"

#include <QtGlobal>

namespace qex::words {

static_assert(kCount > 0);

WordEntry entry(int number)
{
    if (number < 1 || number > kCount || detail::kWordTableSize != kCount)
        qFatal("No word list entry %d (the list has %d)", number, detail::kWordTableSize);
    // The table is static and immutable, so the strings point into it instead of copying.
    const auto text = [](quint32 from, quint32 to) {
        return QString::fromRawData(reinterpret_cast<const QChar *>(detail::kWordText + from), qsizetype(to - from));
    };
    const quint32 *b = detail::kWordBoundaries + 2 * (number - 1);
    return {text(b[0], b[1]), text(b[1], b[2])};
}

} // namespace qex::words
