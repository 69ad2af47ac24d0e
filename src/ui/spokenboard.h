#pragma once

#include "game/game.h"

#include <QString>

namespace qex::spoken {

// What the board says to a player who listens instead of looking, in the sentences a screen
// reader speaks. Letters are named as typed; a blank is "space".

// A word's length as a learner counts it: "6 letters", "2 words, 5 and 3 letters".
QString length(const QString &word);
// The word in play, cell by cell: "a, blank, blank, a, blank, a; 6 letters".
QString pattern(const Game &game);
// The missed letters and what is left: "q, z, x; 5 misses left".
QString missedLetters(const Game &game);
QString score(const Game &game);

// What a play did: "e: 2 found", "e: already found, 5 misses left", "q: not in the word,
// 5 misses left", "q: already tried, 5 misses left", "armado: wrong word, 3 misses left"; a
// play that ends the round says so; between rounds, how to start one. Empty for an empty guess.
QString letterPlayed(QChar letter, const PlayOutcome &outcome, const Game &game);
QString wordGuessed(const QString &guess, const PlayOutcome &outcome, const Game &game);
// "New word, 2 words, 5 and 3 letters: The galaxy".
QString noWordInPlay();
// What a guess box holds, read on its panel: "Empty", "Holds armado", "Holds space".
QString boxHolds(const QString &text);
// A Go button names what it would play: "Play letter q"; "Play letter" with nothing to play.
QString playButton(const QString &name, const QString &text);
// Said when a result dialog is left without a new word.
QString roundOver();
QString newRound(const Game &game);

} // namespace qex::spoken
