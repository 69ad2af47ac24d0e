#pragma once

#include "engine/board.h"
#include "engine/random.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>

namespace qex::test {

// The main window's controls as plain values, for driving the engine without widgets.
class FakeBoard : public Board
{
public:
    std::array<QString, kBoardCells> cells{};
    std::array<bool, kBoardCells> underlines{};
    std::array<bool, kFigureStages> stages{};
    QString wrong, definition, score, nextLetter, guessWord;
    QStringList navigations;
    int letterFocusCount = 0;

    QString letterCaption(int cell) const override { return cells.at(std::size_t(cell)); }
    void setLetterCaption(int cell, const QString &c) override { cells.at(std::size_t(cell)) = c; }
    void setUnderlineVisible(int cell, bool v) override { underlines.at(std::size_t(cell)) = v; }
    void setStageVisible(int stage, bool v) override { stages.at(std::size_t(stage)) = v; }
    QString wrongLetters() const override { return wrong; }
    void setWrongLetters(const QString &t) override { wrong = t; }
    QString definitionCaption() const override { return definition; }
    void setDefinitionCaption(const QString &c) override { definition = c; }
    void setScoreCaption(const QString &c) override { score = c; }
    QString nextLetterText() const override { return nextLetter; }
    void setNextLetterText(const QString &t) override { nextLetter = t; }
    QString guessWordText() const override { return guessWord; }
    void setGuessWordText(const QString &t) override { guessWord = t; }
    void focusNextLetter() override { ++letterFocusCount; }
    std::function<void()> onNavigate;
    void navigateAdPane(const QString &a) override
    {
        navigations << a;
        if (onNavigate)
            onNavigate();
    }

    // The cells as one short string: a caption as shown, '_' for an empty underlined cell,
    // '.' for an empty cell without underline; trailing '.' cells are dropped.
    QString pattern() const
    {
        QString out;
        for (int i = 0; i < kBoardCells; ++i) {
            const QString &c = cells.at(std::size_t(i));
            out += !c.isEmpty() ? c : underlines.at(std::size_t(i)) ? QStringLiteral("_") : QStringLiteral(".");
        }
        while (out.endsWith(u'.'))
            out.chop(1);
        return out;
    }

    int stagesShown() const { return int(std::count(stages.begin(), stages.end(), true)); }
    bool stagesShownAreFirst(int n) const
    {
        for (int i = 0; i < kFigureStages; ++i)
            if (stages.at(std::size_t(i)) != (i < n))
                return false;
        return true;
    }
};

// Result dialogs answered by a callback instead of a window.
class FakeDialogs : public ResultDialogs
{
public:
    std::function<void()> onWin, onLose;
    int wins = 0, losses = 0;
    void showYouWin() override { ++wins; if (onWin) onWin(); }
    void showYouLose() override { ++losses; if (onLose) onLose(); }
};

// Hands out chosen values of r; counts reseeds.
class FixedRandom : public RandomSource
{
public:
    QList<float> values;
    int reseeds = 0;
    void reseedFromClock() override { ++reseeds; }
    float next() override { return values.isEmpty() ? 0.0f : values.takeFirst(); }
};

// A value of r that the pick turns into the given list index: the middle of its interval.
inline float rForIndex(int index)
{
    return (float(index) - 0.5f) / 4877.0f;
}

} // namespace qex::test
