/*
 * Holds the definitions that the word list must carry letter for letter at fixed indexes, with two
 * shorthand lookups into words::entry. The tests read the table in two ways. They take it row by
 * row as data for exact-match checks. They also use isQuoted, which lets the rule and spelling
 * checks skip these entries and lets the sharing checks pass groups made only of them.
 */
#pragma once

// The definitions that were given with the list and are kept exactly, odd ones included:
// blanks at the end, a lower-case start, one unfinished, one with a curly apostrophe, and one
// text that serves three entries (clement, humane, piteous).

#include "words/wordlist.h"

namespace qex::test {

// Both helpers go through words::entry on each call and return only the one field, so the tests
// can name an entry by its index alone.
inline QString word(int number) { return words::entry(number).word; }
inline QString definition(int number) { return words::entry(number).definition; }

// One row of the kept table. The word is read with fromLatin1. The definition is a UTF-16 literal,
// so the curly apostrophe at 2065 keeps its code point.
struct QuotedDefinition {
    int index;
    const char *word;
    const char16_t *definition;
};

// The rows are in strictly ascending index order with each index once, and there are 34 of them;
// the definition tests check both. Three words appear twice under different indexes (fragile,
// invalid, resonance), each time with its own text.
inline constexpr QuotedDefinition kQuotedDefinitions[] = {
    {1, "acrimonious", u" Full of bitterness"},
    {39, "Antarctic", u" Pertaining to the south pole or the regions near it"},
    {60, "archaic", u" Antiquated "},
    {151, "clement", u" Compassionate"},
    {169, "competitive", u" characterized by rivalry"},
    {442, "fragile", u" Easily broken"},
    {443, "fragile", u" Capable of being broken"},
    {526, "humane", u" Compassionate"},
    {711, "invalid", u" Having no force, weight, or cogency"},
    {994, "persuadable", u" capable of influencing to action by entreaty, statement, or anything that moves the "},
    {1012, "piteous", u" Compassionate"},
    {1163, "reprehensible", u" Censurable"},
    {1164, "repressible", u" Able to be kept under restraint or control"},
    {1172, "resonance", u" Able to reinforce sound by sympathetic vibrations"},
    {1484, "wry", u" Deviating from that which is proper or right"},
    {1485, "abase", u" To lower in position, estimation, or the like; degrade"},
    {1666, "ampersand", u" The character &; and"},
    {1771, "Artesian well", u" A very deep bored well - water rises due to underground pressure "},
    {2007, "caret", u" A sign (^) placed below a line, indicating where omitted words, etc, should be inserted"},
    {2065, "classify", u" To arrange in a class or classes on the basis of observed resemblance\u2019s and differences"},
    {2329, "deform", u" To disfigure"},
    {2330, "deformity", u" A disfigurement"},
    {3232, "invalid", u" One who is disabled by illness or injury"},
    {3453, "matter of fact", u" Something that has actual and undeniable existence or reality"},
    {3500, "Milky Way", u" The galaxy"},
    {3602, "narrative", u" An orderly continuous account of the successive particulars of an event"},
    {3603, "narrator", u" One who narrates anything"},
    {4242, "regent", u" One who is lawfully deputized to administer the government for the time being in the name of the ruler"},
    {4315, "resonance", u" The quality of being able to reinforce sound by sympathetic vibrations"},
    {4463, "Sol", u" The sun"},
    {4856, "zodiac", u" An imaginary belt encircling the heavens within which are the larger planets"},
    {4857, "abhorrent", u" Very repugnant; hateful"},
    {4875, "achromatic", u" Colorless "},
    {4877, "acrid", u" Harshly pungent or bitter"},
};

// Does a linear scan of the 34 rows. Any index not listed, including 0 or one past words::kCount,
// gives false.
inline bool isQuoted(int index)
{
    for (const QuotedDefinition &q : kQuotedDefinitions)
        if (q.index == index)
            return true;
    return false;
}

} // namespace qex::test
