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

QString pattern(const Game &game)
{
    if (!game.isRoundInPlay())
        return QStringLiteral("No word in play");
    const int length = int(qMin<qsizetype>(game.word().size(), Game::kCells));
    QStringList cells;
    for (int i = 0; i < length; ++i) {
        const QString c = game.cell(i);
        cells << (c.isEmpty() ? QStringLiteral("blank") : name(c.front()));
    }
    return QStringLiteral("%1; %2 letters").arg(cells.join(QStringLiteral(", "))).arg(length);
}

QString missedLetters(const Game &game)
{
    QStringList letters;
    for (const QChar c : game.missedLetters())
        letters << name(c);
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

QString letterPlayed(QChar letter, const PlayOutcome &outcome, const Game &game)
{
    using Effect = PlayOutcome::Effect;
    if (outcome.effect == Effect::Ignored && !game.isRoundInPlay())
        return noWordInPlay();
    const QString played = name(letter) + QStringLiteral(": ");
    switch (outcome.effect) {
    case Effect::Revealed:
        return played + QStringLiteral("%1 found").arg(outcome.revealedCells);
    case Effect::Missed:
        return played + QStringLiteral("not in the word, ") + missesLeft(game);
    case Effect::AlreadyMissed:
        return played + QStringLiteral("already tried, ") + missesLeft(game);
    default:
        return QString();
    }
}

QString wordGuessed(const QString &guess, const PlayOutcome &outcome, const Game &game)
{
    using Effect = PlayOutcome::Effect;
    if (outcome.effect == Effect::Ignored && !game.isRoundInPlay() && !guess.isEmpty())
        return noWordInPlay();
    switch (outcome.effect) {
    case Effect::RightWord:
        return guess + QStringLiteral(": right");
    case Effect::WrongWord:
        return guess + QStringLiteral(": wrong word, ") + missesLeft(game);
    default:
        return QString();
    }
}

QString newRound(const Game &game)
{
    return QStringLiteral("New word, %1 letters: %2").arg(game.word().size()).arg(game.definition().trimmed());
}

} // namespace qex::spoken
