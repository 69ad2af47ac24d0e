#pragma once

#include "game/game.h"

#include <QString>

namespace qex::spoken {

// What the board says to a player who listens instead of looking, in the sentences a screen
// reader speaks. Letters are named as typed; a blank is "space".

// The word in play, cell by cell: "a, blank, blank, a, blank, a; 6 letters".
QString pattern(const Game &game);
// The missed letters and what is left: "q, z, x; 5 misses left".
QString missedLetters(const Game &game);
QString score(const Game &game);

// What a play did: "e: 2 found", "q: not in the word, 5 misses left", "q: already tried,
// 5 misses left", "armado: wrong word, 3 misses left"; between rounds, how to start one.
// Empty for an empty guess.
QString letterPlayed(QChar letter, const PlayOutcome &outcome, const Game &game);
QString wordGuessed(const QString &guess, const PlayOutcome &outcome, const Game &game);
// "New word, 9 letters: The galaxy".
QString noWordInPlay();
QString newRound(const Game &game);

} // namespace qex::spoken
