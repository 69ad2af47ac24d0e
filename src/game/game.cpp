/*
 * Holds a round's state and rules and reports every change through signals. newRound takes an
 * entry from the WordSource and lays its cells; playLetter and guessWord change state through
 * reveal, miss, win, lose and finishRound, then emit changed, then letterPlayed or wordGuessed,
 * then roundEnded, in that order. A round is in play exactly while m_word is non-empty:
 * finishRound empties it and keeps the word in m_lastWord for roundEnded. Matching goes through
 * simpleUpper, so case is ignored while cells keep the character as typed.
 */
#include "game/game.h"

#include "game/wordsource.h"

#include <algorithm>

namespace qex {

namespace {

// Strips only U+0020, and only at both ends: "  ab " gives "ab", while a blank inside stays, so a
// phrase's gap cell still counts.
QString trimBlanks(const QString &text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first) == u' ')
        ++first;
    while (last > first && text.at(last - 1) == u' ')
        --last;
    return text.mid(first, last - first);
}

} // namespace

QString simpleUpper(const QString &text)
{
    QString upper = text;
    for (QChar &c : upper)
        c = c.toUpper();
    return upper;
}

Game::Game(WordSource &words, QObject *parent)
    : QObject(parent), m_words(words)
{
    // Registered so PlayOutcome can be carried in signal arguments that Qt must copy, as in queued
    // connections.
    qRegisterMetaType<PlayOutcome>();
}

bool Game::isRightWord(const QString &guess) const
{
    return simpleUpper(m_word) == simpleUpper(guess);
}

void Game::clearCells()
{
    // An empty QString is a hidden cell; beyond the word the cells stay empty and unmarked.
    m_cells.fill(QString());
    m_underlined.fill(false);
}

void Game::newRound()
{
    const WordEntry entry = m_words.nextEntry();
    clearCells();
    m_strips = 0;
    m_missed.clear();
    m_word = entry.word;
    m_definition = QStringLiteral("  ") + entry.definition;

    // Only the first blank of a phrase is laid as a gap; a later one is a cell to fill.
    const qsizetype gap = m_word.indexOf(u' ');
    // A word longer than kCells lays only its first 16 cells. For "pro rata" the gap is 3: cell 3
    // holds a blank, and cells 0-2 and 4-7 are underlined.
    const int laid = int(std::min<qsizetype>(m_word.size(), kCells));
    for (int i = 0; i < laid; ++i) {
        if (i == gap)
            m_cells[std::size_t(i)] = QStringLiteral(" ");
        else
            m_underlined[std::size_t(i)] = true;
    }
    emit changed();
    emit roundStarted();
}

PlayOutcome Game::playLetter(QChar letter)
{
    PlayOutcome outcome;
    if (isRoundInPlay()) {
        // Only misses are remembered: a letter found before may be played again for free.
        if (simpleUpper(m_missed).contains(letter.toUpper())) {
            outcome.effect = PlayOutcome::Effect::AlreadyMissed;
        } else {
            bool won = false;
            const QString upperWord = simpleUpper(m_word);
            // Stays true only if every cell holding the letter already shows it: with "tree" and
            // both e's shown, 'e' is marked alreadyFound. A letter absent from the word leaves it
            // true, but revealedCells is then 0, so alreadyFound is false.
            bool shownBefore = true;
            for (qsizetype p = upperWord.indexOf(letter.toUpper()); p >= 0 && p < kCells;
                 p = upperWord.indexOf(letter.toUpper(), p + 1))
                shownBefore = shownBefore && !m_cells[std::size_t(p)].isEmpty();
            outcome.revealedCells = reveal(letter, won);
            outcome.alreadyFound = outcome.revealedCells > 0 && shownBefore;
            if (outcome.revealedCells > 0) {
                outcome.effect = PlayOutcome::Effect::Revealed;
                if (won) {
                    win();
                    outcome.end = RoundEnd::Won;
                }
            } else {
                m_missed += letter;
                outcome.effect = PlayOutcome::Effect::Missed;
                outcome.end = miss();
            }
        }
    }
    // No changed signal when nothing moved, but letterPlayed is always sent, even for an ignored
    // play.
    if (outcome.effect != PlayOutcome::Effect::Ignored && outcome.effect != PlayOutcome::Effect::AlreadyMissed)
        emit changed();
    emit letterPlayed(letter, outcome);
    if (outcome.end != RoundEnd::None)
        emit roundEnded(outcome.end, m_lastWord);
    return outcome;
}

// Writes the letter into every cell where the word has it, left to right, and tests after
// each cell whether the cells now spell the word: a cell still empty adds nothing, so only a
// full board does.
int Game::reveal(QChar letter, bool &won)
{
    const QString upperWord = simpleUpper(m_word);
    const QChar upperLetter = letter.toUpper();
    int revealed = 0;
    // Positions at or past kCells are skipped, so the cell array is never indexed out of range.
    for (qsizetype p = upperWord.indexOf(upperLetter); p >= 0 && p < kCells; p = upperWord.indexOf(upperLetter, p + 1)) {
        m_cells[std::size_t(p)] = QString(letter);
        ++revealed;
        QString joined;
        for (const QString &c : m_cells)
            joined += c;
        // The 16 cells are joined, trimmed and compared case-insensitively; an empty cell adds
        // nothing, so this matches only once every cell of the word is filled.
        if (isRightWord(trimBlanks(joined))) {
            won = true;
            break;
        }
    }
    return revealed;
}

RoundEnd Game::miss()
{
    // Seven misses show 14 strips; the eighth brings 16, which is not below kStrips, so the round
    // is lost.
    m_strips += kStripsPerMiss;
    if (m_strips < kStrips)
        return RoundEnd::None;
    lose();
    return RoundEnd::Lost;
}

PlayOutcome Game::guessWord(const QString &guess)
{
    PlayOutcome outcome;
    if (isRoundInPlay()) {
        if (isRightWord(guess)) {
            outcome.effect = PlayOutcome::Effect::RightWord;
            win();
            outcome.end = RoundEnd::Won;
        } else if (!guess.isEmpty()) {
            outcome.effect = PlayOutcome::Effect::WrongWord;
            outcome.end = miss();
        }
    }
    if (outcome.effect != PlayOutcome::Effect::Ignored)
        emit changed();
    emit wordGuessed(guess, outcome);
    if (outcome.end != RoundEnd::None)
        emit roundEnded(outcome.end, m_lastWord);
    return outcome;
}

void Game::win()
{
    clearCells();
    m_strips = 0;
    // Clamped at kMaxScore, so a long streak stays at 32767 and never overflows.
    m_score = std::min(m_score + 1, kMaxScore);
    finishRound();
}

void Game::lose()
{
    // The complete figure stays on the board until the next word is laid.
    clearCells();
    finishRound();
}

void Game::finishRound()
{
    // The word is kept here before m_word is emptied, which ends the round for isRoundInPlay.
    m_lastWord = m_word;
    m_word.clear();
}

void Game::resetStreak()
{
    // A score already at 0 sends no changed signal.
    if (m_score == 0)
        return;
    m_score = 0;
    emit changed();
}

} // namespace qex
