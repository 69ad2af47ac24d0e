#pragma once

#include <QString>

namespace qex {

inline constexpr int kBoardCells = 16;   // letter cells and underlines
inline constexpr int kFigureStages = 16;  // strips of the hanged figure; the last miss shows the 16th

// The controls of the main window that the engine reads and writes. They are not a mere
// view: the revealed letters and the missed letters exist only here, and the engine reads
// them back to judge a guess.
class Board
{
public:
    virtual ~Board() = default;

    virtual QString letterCaption(int cell) const = 0;              // Letter1(cell)
    virtual void setLetterCaption(int cell, const QString &caption) = 0;
    virtual void setUnderlineVisible(int cell, bool visible) = 0;   // WLine1(cell)
    virtual void setStageVisible(int stage, bool visible) = 0;      // Image1(stage)

    virtual QString wrongLetters() const = 0;                       // txtWrongLetters
    virtual void setWrongLetters(const QString &text) = 0;
    virtual QString definitionCaption() const = 0;                  // LblDef
    virtual void setDefinitionCaption(const QString &caption) = 0;
    virtual void setScoreCaption(const QString &caption) = 0;       // lblScore

    virtual QString nextLetterText() const = 0;                     // txtNextLetter
    virtual void setNextLetterText(const QString &text) = 0;
    virtual QString guessWordText() const = 0;                      // txtGuessWord
    virtual void setGuessWordText(const QString &text) = 0;
    virtual void focusNextLetter() = 0;

    // The ad pane's one navigation request; what becomes of it is not examined.
    virtual void navigateAdPane(const QString &address) = 0;
};

// The end-of-round dialogs. Each call shows its dialog modally and returns only when it has
// closed; meanwhile the dialog may start a new round or reset the score.
class ResultDialogs
{
public:
    virtual ~ResultDialogs() = default;
    virtual void showYouWin() = 0;
    virtual void showYouLose() = 0;
};

} // namespace qex
