#pragma once

#include "game/game.h"

#include <QString>

namespace qex::test {

// The letter row as the game holds it, in the compact form tests write boards in: a letter
// (or the blank of a gap), "_" for an underlined empty cell, "." for an unused cell;
// trailing unused cells are left off. "a__a_a" is armada after an a.
inline QString gamePattern(const Game &game)
{
    QString out;
    for (int i = 0; i < Game::kCells; ++i) {
        const QString c = game.cell(i);
        out += !c.isEmpty() ? c : game.isUnderlined(i) ? QStringLiteral("_") : QStringLiteral(".");
    }
    while (out.endsWith(u'.'))
        out.chop(1);
    return out;
}

} // namespace qex::test
