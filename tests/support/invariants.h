/*
 * Checks the rules a game must keep after any play and returns a description of the first broken
 * one, or an empty string when all hold. checkGame reads only the Game and a RoundContext, which
 * carries what the driver of random plays must track itself: wrong word guesses, whether a guess
 * was typed between rounds, and how and with which misses the last round ended. checkWindow is
 * built only with Qt Widgets; it runs checkGame first and then compares the main window's controls
 * with the game, using the same compact pattern for the letter row on both sides.
 */
#pragma once

#include "game/game.h"
#include "support/gamepattern.h"

#include <QSet>
#include <QString>

namespace qex::test {

// What a driver of random plays knows about the round that the game does not keep.
struct RoundContext {
    int wrongWordGuesses = 0;        // in the round in play
    bool typedBetweenRounds = false; // a player may type a guess while no round is in play
    RoundEnd ended = RoundEnd::None;
    // Between rounds the game's missed letters must still equal this, so the driver sets it when a
    // round ends.
    QString missedAtEnd;      // the misses when the last round ended
};

// The rules that hold after every play, read from the game. Returns what is broken, or an
// empty string.
inline QString checkGame(const Game &game, const RoundContext &context)
{
    // Duplicates are found case-insensitively, so "a" and "A" count as the same letter twice.
    const QString missed = game.missedLetters();
    QSet<QChar> seen;
    for (const QChar c : missed) {
        if (seen.contains(c.toUpper()))
            return QStringLiteral("a missed letter is there twice");
        seen.insert(c.toUpper());
    }
    const int strips = game.stripsShown();
    // Strips come only in whole misses: the count must be a multiple of kStripsPerMiss within
    // 0..kStrips.
    if (strips < 0 || strips > Game::kStrips || strips % Game::kStripsPerMiss)
        return QStringLiteral("%1 strips shown").arg(strips);
    if (game.score() < 0 || game.score() > Game::kMaxScore)
        return QStringLiteral("the score is %1").arg(game.score());

    const QString word = game.word();
    if (game.isRoundInPlay()) {
        const int n = int(word.size());
        // indexOf gives -1 for a word without a space, so no cell is taken as the gap and every
        // cell below n must be underlined.
        const int gap = int(word.indexOf(u' '));
        for (int i = 0; i < Game::kCells; ++i) {
            const QString c = game.cell(i);
            if (i >= n) {
                if (game.isUnderlined(i) || !c.isEmpty())
                    return QStringLiteral("cell %1 beyond the word is in use").arg(i);
            } else if (i == gap) {
                if (game.isUnderlined(i) || c != u" ")
                    return QStringLiteral("the gap of the phrase at %1 is wrong").arg(i);
            } else {
                if (!game.isUnderlined(i))
                    return QStringLiteral("cell %1 is not underlined").arg(i);
                // An empty cell is a letter not yet guessed; a filled one must be a single
                // character equal to the word's letter ignoring case.
                if (!c.isEmpty() && (c.size() != 1 || c.at(0).toUpper() != word.at(i).toUpper()))
                    return QStringLiteral("cell %1 shows '%2', not the word's").arg(i).arg(c);
            }
        }
        // Each missed letter and each wrong word costs kStripsPerMiss strips; for example, two
        // misses and one wrong word must show 3 * kStripsPerMiss.
        if (strips != Game::kStripsPerMiss * (missed.size() + context.wrongWordGuesses))
            return QStringLiteral("%1 strips do not count %2 missed letters and %3 wrong words")
                .arg(strips).arg(missed.size()).arg(context.wrongWordGuesses);
        // The misses left follow from the strips, so the two cannot drift apart.
        if (game.missesLeft() != Game::kMissesToLose - strips / Game::kStripsPerMiss)
            return QStringLiteral("%1 misses left with %2 strips").arg(game.missesLeft()).arg(strips);
    } else {
        for (int i = 0; i < Game::kCells; ++i)
            if (!game.cell(i).isEmpty() || game.isUnderlined(i))
                return QStringLiteral("cell %1 is in use between rounds").arg(i);
        // With no round ended yet (ended is None), only the cleared cells are checked.
        if (context.ended != RoundEnd::None) {
            const bool won = context.ended == RoundEnd::Won;
            // A win must leave no strips shown and a loss all of them.
            if (strips != (won ? 0 : Game::kStrips))
                return QStringLiteral("%1 strips after a %2").arg(strips).arg(won ? "win" : "loss");
            if (missed != context.missedAtEnd)
                return QStringLiteral("the missed letters of the ended round changed to '%1'").arg(missed);
        }
    }
    return QString();
}

#ifdef QT_WIDGETS_LIB
} // namespace qex::test

#include "support/boardreader.h"

namespace qex::test {

// The same rules, and the main window showing exactly what the game holds.
inline QString checkWindow(const QWidget *main, const Game &game, const RoundContext &context)
{
    if (const QString broken = checkGame(game, context); !broken.isEmpty())
        return broken;
    // Both sides use the same compact form, so one string comparison covers captions and
    // underlines of every cell.
    if (boardPattern(main) != gamePattern(game))
        return QStringLiteral("the board shows '%1', the game holds '%2'").arg(boardPattern(main), gamePattern(game));
    // Strips must be shown in order: strip k is visible exactly when k is below the game's count.
    for (int k = 0; k < Game::kStrips; ++k)
        if (shown(main, indexed("Image1", k)) != (k < game.stripsShown()))
            return QStringLiteral("strip %1 does not match %2 strips").arg(k).arg(game.stripsShown());
    if (boxText(main, QStringLiteral("txtWrongLetters")) != game.missedLetters())
        return QStringLiteral("the missed letters box shows '%1'").arg(boxText(main, QStringLiteral("txtWrongLetters")));
    if (caption(main, QStringLiteral("lblScore")) != QString::number(game.score()))
        return QStringLiteral("the score label does not show the score");
    if (caption(main, QStringLiteral("LblDef")) != game.definition())
        return QStringLiteral("the definition box does not show the definition");
    // The guess box is checked only when a round has ended and the player typed nothing since,
    // because a guess typed between rounds stays in the box.
    if (!game.isRoundInPlay() && context.ended != RoundEnd::None && !context.typedBetweenRounds
        && !boxText(main, QStringLiteral("txtGuessWord")).isEmpty())
        return QStringLiteral("the word box kept a guess after the round");
    return QString();
}
#endif // QT_WIDGETS_LIB

} // namespace qex::test
