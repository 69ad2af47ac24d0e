/*
 * Builds the sentences a screen reader speaks about the board, taken from the Game's state and,
 * for plays, from the PlayOutcome the play returned. Letters shown in cells, missed letters and
 * played letters pass through name(), so a blank reads as space. Counts of misses left come from
 * missesLeft(), which picks the "no", singular or plural form. Between rounds, pattern and
 * missedLetters say no word is in play, and the two play announcements give the menu hint.
 */
#include "ui/spokenboard.h"

#include <QStringList>

namespace qex::spoken {

namespace {

QString name(QChar c)
{
    return c == u' ' ? QStringLiteral("space") : QString(c);
}

QString missesLeft(const Game &game)
{
    const int left = game.missesLeft();
    if (left == 0)
        return QStringLiteral("no misses left");
    return left == 1 ? QStringLiteral("1 miss left") : QStringLiteral("%1 misses left").arg(left);
}

} // namespace

// Splits on blanks, drops empty pieces and counts each one. For "a bc def" the counts are 1, 2, 3;
// the last is taken off and the rest are joined, giving "3 words, 1, 2 and 3 letters". With one
// piece or none it counts the trimmed word, so a word that is empty or all blanks gives "0
// letters".
QString length(const QString &word)
{
    QStringList counts;
    for (const QString &part : word.split(u' ', Qt::SkipEmptyParts))
        counts << QString::number(part.size());
    if (counts.size() <= 1)
        return QStringLiteral("%1 letters").arg(word.trimmed().size());
    const QString last = counts.takeLast();
    return QStringLiteral("%1 words, %2 and %3 letters").arg(counts.size() + 1).arg(counts.join(QStringLiteral(", ")), last);
}

QString pattern(const Game &game)
{
    if (!game.isRoundInPlay())
        return QStringLiteral("No word in play");
    // Only the first kCells letters have cells, so a longer word is read only that far. The length
    // at the end still counts the whole word.
    const int cellCount = int(qMin<qsizetype>(game.word().size(), Game::kCells));
    QStringList cells;
    for (int i = 0; i < cellCount; ++i) {
        const QString c = game.cell(i);
        // An empty cell is a letter not yet found and reads as blank. A shown cell is named by its
        // first character.
        cells << (c.isEmpty() ? QStringLiteral("blank") : name(c.front()));
    }
    return cells.join(QStringLiteral(", ")) + QStringLiteral("; ") + spoken::length(game.word());
}

QString missedLetters(const Game &game)
{
    QStringList letters;
    for (const QChar c : game.missedLetters())
        letters << name(c);
    // With no misses the list reads "None", so between rounds the result is "None; no word in
    // play".
    const QString missed = letters.isEmpty() ? QStringLiteral("None") : letters.join(QStringLiteral(", "));
    if (!game.isRoundInPlay())
        return missed + QStringLiteral("; no word in play");
    return missed + QStringLiteral("; ") + missesLeft(game);
}

QString score(const Game &game)
{
    return QStringLiteral("Score: %1").arg(game.score());
}

QString noWordInPlay()
{
    return QStringLiteral("No word in play: F10 opens the Game menu, Get New Word starts one");
}

QString boxHolds(const QString &text)
{
    if (text.isEmpty())
        return QStringLiteral("Empty");
    // A box holding a single blank says space instead of reading as silence.
    return QStringLiteral("Holds ") + (text == QStringLiteral(" ") ? QStringLiteral("space") : text);
}

QString playButton(const QString &name, const QString &text)
{
    if (text.isEmpty())
        return name;
    // The same blank rule as boxHolds, so a Go button with a blank reads "Play letter space".
    return name + u' ' + (text == QStringLiteral(" ") ? QStringLiteral("space") : text);
}

QString roundOver()
{
    return QStringLiteral("Round over. ") + noWordInPlay();
}

QString letterPlayed(QChar letter, const PlayOutcome &outcome, const Game &game)
{
    using Effect = PlayOutcome::Effect;
    // An ignored play between rounds gets the menu hint. An ignored play during a round falls to
    // the default and returns empty.
    if (outcome.effect == Effect::Ignored && !game.isRoundInPlay())
        return noWordInPlay();
    const QString played = name(letter) + QStringLiteral(": ");
    switch (outcome.effect) {
    case Effect::Revealed:
        // Completing the word is checked first, so a winning reveal reports the count and the win,
        // not just the count.
        if (outcome.end == RoundEnd::Won)
            return played + QStringLiteral("%1 found, the word is complete: you win").arg(outcome.revealedCells);
        if (outcome.alreadyFound)
            return played + QStringLiteral("already found, ") + missesLeft(game);
        return played + QStringLiteral("%1 found").arg(outcome.revealedCells);
    case Effect::Missed:
        if (outcome.end == RoundEnd::Lost)
            return played + QStringLiteral("not in the word, no misses left: the round is lost");
        return played + QStringLiteral("not in the word, ") + missesLeft(game);
    case Effect::AlreadyMissed:
        return played + QStringLiteral("already tried, ") + missesLeft(game);
    // Ignored plays during a round, and any other effect, say nothing.
    default:
        return QString();
    }
}

QString wordGuessed(const QString &guess, const PlayOutcome &outcome, const Game &game)
{
    using Effect = PlayOutcome::Effect;
    // The empty-guess test keeps an empty submission silent even between rounds.
    if (outcome.effect == Effect::Ignored && !game.isRoundInPlay() && !guess.isEmpty())
        return noWordInPlay();
    switch (outcome.effect) {
    case Effect::RightWord:
        return guess + QStringLiteral(": right, you win");
    case Effect::WrongWord:
        if (outcome.end == RoundEnd::Lost)
            return guess + QStringLiteral(": wrong word, no misses left: the round is lost");
        return guess + QStringLiteral(": wrong word, ") + missesLeft(game);
    default:
        return QString();
    }
}

QString newRound(const Game &game)
{
    // The definition is trimmed of surrounding blanks. For "milky way" with " The galaxy " this
    // gives "New word, 2 words, 5 and 3 letters: The galaxy".
    return QStringLiteral("New word, %1: %2").arg(length(game.word()), game.definition().trimmed());
}

} // namespace qex::spoken
