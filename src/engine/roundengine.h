#pragma once

#include "engine/board.h"
#include "engine/gamestate.h"
#include "engine/random.h"

#include <QString>

namespace qex {

// The rules of a round: start-up, laying a word, letter and word guesses, and the end of a
// round. It keeps its state in GameState and in the Board, and knows no widgets.
class RoundEngine
{
public:
    RoundEngine(GameState &state, Board &board, RandomSource &random, ResultDialogs &dialogs);

    // Fills the word list, lays the first round, sets the score to 0, points the ad pane at
    // the ad page and shows the score.
    void Form_Load(const QString &adPageAddress);

    // Drops any round in play and lays a freshly picked word. Safe to call from a result
    // dialog while the round that opened it is still unwinding.
    void GetNewWord();

    // Plays the letter box's text, if a round is in play, then empties the box.
    void Command1_Click();
    // Plays the word box's text as a whole-word guess, if a round is in play.
    void Command2_Click();

    // True when the guess equals the word in play, letter case disregarded; nothing trimmed.
    bool IsRightWord(const QString &guess) const;

    const GameState &state() const { return m_state; }

private:
    void ShowBoard(const QString &word);
    void GuessLetter(const QString &letter);
    void showNextStages();
    void PlayerWins();
    void PlayerLoses();
    // The steps both endings share, from the stage reset to the score shown after the dialog.
    void finishRound(void (ResultDialogs::*showDialog)());
    void clearCells();

    GameState &m_state;
    Board &m_board;
    RandomSource &m_random;
    ResultDialogs &m_dialogs;
};

// Upper case one 16-bit unit at a time, by the locale-independent simple mapping: the length
// never changes, so positions in the result are positions in the original.
QString simpleUpper(const QString &text);

} // namespace qex
