/*
 * Reads one numbered entry's word and definition as views into the generated table, without Qt.
 */
#include "words/rawentry.h"

#include "words/wordtable.h"

namespace qex::words {

RawEntry rawEntry(int number)
{
    if (number < 1 || number > detail::kWordTableSize)
        return {};
    // Entry n owns boundaries 2(n-1) to 2n; entry 3 uses b[4] to b[6].
    const std::uint32_t *b = detail::kWordBoundaries + 2 * (number - 1);
    const char16_t *text = detail::kWordText;
    return {std::u16string_view(text + b[0], b[1] - b[0]), std::u16string_view(text + b[1], b[2] - b[1])};
}

} // namespace qex::words
