#pragma once

#include "game/game.h"
#include "game/wordsource.h"
#include "support/invariants.h"

#include <QRandomGenerator>
#include <QString>

namespace qex::test {

// Entries of the built-in list drawn from a seeded generator, so a run can be replayed.
class SeededWords final : public WordSource
{
public:
    explicit SeededWords(quint64 seed) : m_random(seed) {}
    WordEntry nextEntry() override { return words::entry(int(m_random.bounded(words::kCount)) + 1); }

private:
    QRandomGenerator64 m_random;
};

// Random plays on the game as a player might make them: letters of the word and others,
// repeated misses, blanks, right and wrong words, empty guesses, new words mid-round, and
// the streak reset that leaving a lost round brings. The rules are checked after every play.
class RandomPlays
{
public:
    explicit RandomPlays(quint64 seed) : m_random(seed ^ 0x5eed), m_words(seed), m_game(m_words) { m_game.newRound(); }

    qint64 plays = 0;
    qint64 rounds = 1;
    qint64 wins = 0;
    qint64 losses = 0;

    // Makes the plays and returns the first broken rule, with the play that broke it; empty
    // when every check held.
    QString run(qint64 count)
    {
        for (qint64 i = 0; i < count; ++i) {
            const QString step = playOnce();
            if (const QString broken = checkGame(m_game, m_context); !broken.isEmpty())
                return QStringLiteral("after play %1 (%2) on \"%3\": %4").arg(plays).arg(step, m_lastWordInPlay, broken);
        }
        return QString();
    }

private:
    QString playOnce()
    {
        ++plays;
        if (!m_game.isRoundInPlay() || m_random.bounded(60) == 0) {
            if (m_context.ended == RoundEnd::Lost)
                m_game.resetStreak();
            m_game.newRound();
            ++rounds;
            m_context = {};
            return QStringLiteral("new word");
        }
        m_lastWordInPlay = m_game.word();
        const QString word = m_game.word();
        QString step;
        PlayOutcome outcome;
        switch (m_random.bounded(10)) {
        case 0: case 1: case 2: case 3: { // a letter of the word, in either case
            QChar c = word.at(qsizetype(m_random.bounded(int(word.size()))));
            if (m_random.bounded(2))
                c = c.isUpper() ? c.toLower() : c.toUpper();
            step = QString(c);
            outcome = m_game.playLetter(c);
            break;
        }
        case 4: case 5: { // any letter, or a digit, sign or blank
            static const QString pool = QStringLiteral("abcdefghijklmnopqrstuvwxyzQZXJ 7-'\u00DF\u00E9");
            const QChar c = pool.at(qsizetype(m_random.bounded(int(pool.size()))));
            step = QString(c);
            outcome = m_game.playLetter(c);
            break;
        }
        case 6: // a letter missed before
            if (!m_game.missedLetters().isEmpty()) {
                const QString missed = m_game.missedLetters();
                const QChar c = missed.at(qsizetype(m_random.bounded(int(missed.size())))).toUpper();
                step = QString(c);
                outcome = m_game.playLetter(c);
                break;
            }
            Q_FALLTHROUGH();
        case 7: // a wrong word, or an empty guess
            step = m_random.bounded(4) ? word + QStringLiteral("s") : QString();
            outcome = m_game.guessWord(step);
            step.prepend(u'=');
            break;
        default: // the right word, rarely, in mixed case
            if (m_random.bounded(6) == 0) {
                step = word.toUpper();
                outcome = m_game.guessWord(step);
                step.prepend(u'=');
            } else {
                step = QStringLiteral("e");
                outcome = m_game.playLetter(u'e');
            }
        }
        if (outcome.effect == PlayOutcome::Effect::WrongWord)
            ++m_context.wrongWordGuesses;
        if (outcome.end != RoundEnd::None) {
            m_context.ended = outcome.end;
            m_context.missedAtEnd = m_game.missedLetters();
            m_context.wrongWordGuesses = 0;
            (outcome.end == RoundEnd::Won ? wins : losses) += 1;
        }
        return step;
    }

    QRandomGenerator64 m_random;
    SeededWords m_words;
    Game m_game;
    RoundContext m_context;
    QString m_lastWordInPlay;
};

} // namespace qex::test
