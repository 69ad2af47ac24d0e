#pragma once

#include "game/wordsource.h"

#include <QList>

namespace qex::test {

// A word source that lays the words a test chooses, in order: entries of the built-in list
// by number, or any word with a made-up definition. Once the queue is empty the last word
// comes again, so a test that does not care what comes next still gets a word.
class ChosenWords final : public WordSource
{
public:
    ChosenWords() = default;
    explicit ChosenWords(int number) { add(number); }

    ChosenWords &add(int number) { return add(words::entry(number)); }
    ChosenWords &add(const WordEntry &entry)
    {
        m_queue << entry;
        return *this;
    }
    ChosenWords &add(const QString &word) { return add(WordEntry{word, QStringLiteral(" A word of the test")}); }
    int pending() const { return int(m_queue.size()); }

    WordEntry nextEntry() override
    {
        if (!m_queue.isEmpty())
            m_last = m_queue.takeFirst();
        return m_last;
    }

private:
    QList<WordEntry> m_queue;
    WordEntry m_last{QStringLiteral("armada"), QStringLiteral(" A fleet of warships")};
};

// Well-known entries of the built-in list, by number.
enum Entry {
    Acrimonious = 1,
    Antarctic = 39,
    Ashen = 71,
    Lax = 766,
    Armada = 1761,
    MatterOfFact = 3453,
    MilkyWay = 3500,
};

} // namespace qex::test
