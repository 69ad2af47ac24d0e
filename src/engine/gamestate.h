#pragma once

#include "engine/integer.h"
#include "words/wordlist.h"

#include <QString>

namespace qex {

// The program-wide variables: what the engine remembers across handlers. The revealed
// letters and the missed letters are not here; they live in the main window's controls.
struct GameState {
    QString CurrentWord;     // the word in play, as stored in the list; empty between rounds
    Integer WrongStage = 0;  // figure strips shown this round: 0, 2, ..., 16
    Integer Score = 0;       // rounds won in a row
    QString LastWord;        // the word of the round that has just ended
    WordArray Words;
    WordArray Definitions;
    QString ScoreCode;       // the latest score code sent
};

} // namespace qex
