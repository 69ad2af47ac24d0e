#pragma once

#include "engine/board.h"
#include "engine/gamestate.h"

#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QString>
#include <QWidget>

namespace qex::test {

// What a driver of random plays knows about the round that the controls cannot tell.
struct RoundContext {
    int wrongWordGuesses = 0;        // in the round in play
    bool typedBetweenRounds = false; // a player may type a guess while no round is in play
    enum class Ended { No, Won, Lost } ended = Ended::No;
    QString wrongAtEnd;              // the misses when the last round ended
};

// Checks the rules that hold after every play, reading the board from the main window's
// controls by name. Returns what is broken, or an empty string.
inline QString checkInvariants(const QWidget *main, const GameState &state, const RoundContext &context)
{
    auto widget = [main](const QString &name) {
        QWidget *w = main->findChild<QWidget *>(name);
        if (!w)
            qFatal("No control named %s", qPrintable(name));
        return w;
    };
    auto cell = [&](int i) { return static_cast<QLabel *>(widget(QStringLiteral("Letter1(%1)").arg(i)))->text(); };
    auto lineShown = [&](int i) { return !widget(QStringLiteral("WLine1(%1)").arg(i))->isHidden(); };
    auto stageShown = [&](int i) { return !widget(QStringLiteral("Image1(%1)").arg(i))->isHidden(); };
    auto text = [&](const char *name) { return static_cast<QLineEdit *>(widget(QLatin1String(name)))->text(); };

    const QString word = state.CurrentWord;
    const int stage = state.WrongStage;
    const QString wrong = text("txtWrongLetters");

    QSet<QChar> seen;
    for (const QChar c : wrong) {
        if (seen.contains(c.toUpper()))
            return QStringLiteral("a missed letter is there twice");
        seen.insert(c.toUpper());
    }
    if (stage < 0 || stage > 16 || stage % 2)
        return QStringLiteral("the stage is %1").arg(stage);

    if (!word.isEmpty()) {
        const int n = int(word.size());
        const int firstBlank = int(word.indexOf(u' '));
        for (int i = 0; i < kBoardCells; ++i) {
            const QString c = cell(i);
            if (i >= n) {
                if (lineShown(i) || !c.isEmpty())
                    return QStringLiteral("cell %1 beyond the word is in use").arg(i);
            } else if (i == firstBlank) {
                if (lineShown(i) || c != u" ")
                    return QStringLiteral("the gap of the phrase at %1 is wrong").arg(i);
            } else {
                if (!lineShown(i))
                    return QStringLiteral("the underline of cell %1 is hidden").arg(i);
                if (!c.isEmpty() && (c.size() != 1 || c.at(0).toUpper() != word.at(i).toUpper()))
                    return QStringLiteral("cell %1 shows '%2', not the word's").arg(i).arg(c);
            }
        }
        for (int k = 0; k < kFigureStages; ++k)
            if (stageShown(k) != (k < stage))
                return QStringLiteral("strip %1 does not match stage %2").arg(k).arg(stage);
        if (stage != 2 * (wrong.size() + context.wrongWordGuesses))
            return QStringLiteral("stage %1 does not count %2 missed letters and %3 wrong words")
                .arg(stage).arg(wrong.size()).arg(context.wrongWordGuesses);
    } else {
        for (int i = 0; i < kBoardCells; ++i)
            if (!cell(i).isEmpty() || lineShown(i))
                return QStringLiteral("cell %1 is in use between rounds").arg(i);
        if (stage != 0)
            return QStringLiteral("the stage is not 0 between rounds");
        if (!context.typedBetweenRounds && !text("txtGuessWord").isEmpty())
            return QStringLiteral("the word box kept a guess after the round");
        if (context.ended != RoundContext::Ended::No) {
            const bool won = context.ended == RoundContext::Ended::Won;
            for (int k = 0; k < kFigureStages; ++k)
                if (stageShown(k) == won)
                    return QStringLiteral("strip %1 after a %2").arg(k).arg(won ? "win" : "loss");
            if (wrong != context.wrongAtEnd)
                return QStringLiteral("the missed letters of the ended round changed to '%1'").arg(wrong);
        }
    }
    if (static_cast<QLabel *>(widget(QStringLiteral("lblScore")))->text() != QString::number(state.Score))
        return QStringLiteral("the score label does not show the score");
    return QString();
}

} // namespace qex::test
