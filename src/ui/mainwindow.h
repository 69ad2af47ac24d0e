#pragma once

#include "game/game.h"
#include "ui/modal.h"

#include <QMainWindow>

#include <QList>

#include <array>

class QFrame;
class QLabel;
class QLineEdit;
class QMenu;

namespace qex {

class AdPane;
class Announcer;
class GuessBox;
class Picture;
class PictureButton;
class UrlOpener;

// A frame in the toolkit's focus colour around whichever of its stops has the keyboard focus
// (the panels and the ad pane, which draw none of their own). It lies on top of them and
// moves and resizes nothing else; clicks go through it.
class FocusMark : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 2;
    FocusMark(QWidget *parent, QList<QWidget *> stops);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void follow(QWidget *focused);

    QList<QWidget *> m_stops;
};

// The main window: the figure, the letter cells, the two guess boxes, the missed letters,
// the score, the definition, the ad pane and the menus. It shows the game and hands it what
// the player plays; when a play ends the round, it shows the result and carries out the
// player's choice there.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    MainWindow(Game &game, UrlOpener &urls, DialogRunner runDialog, QWidget *parent = nullptr);
    ~MainWindow() override;

    AdPane *adPane() const { return m_adPane; }

    // Points the ad pane at the ad page: once, at start.
    void showAd();
    void focusLetterBox();

public slots:
    void playLetter();
    void playWord();
    void startNewWord();
    void submitScore();
    void openHighScores(QWidget *owner);

protected:
    bool focusNextPrevChild(bool next) override;

private:
    void buildBoard();
    void buildMenus();
    void chainFocus();
    void describeForAssistiveTechnology();
    void showGame();
    void describeGame();
    void showResult(RoundEnd end);

    Game &m_game;
    UrlOpener &m_urls;
    DialogRunner m_runDialog;

    std::array<Picture *, Game::kStrips> m_strips{};
    std::array<QLabel *, Game::kCells> m_cells{};
    std::array<QFrame *, Game::kCells> m_underlines{};
    Picture *m_missedPanel = nullptr;
    Picture *m_guessWordPanel = nullptr;
    Picture *m_currentWordPanel = nullptr;
    Picture *m_guessLetterPanel = nullptr;
    Picture *m_scorePanel = nullptr;
    Picture *m_footer = nullptr;
    QLineEdit *m_missedLetters = nullptr;
    GuessBox *m_wordBox = nullptr;
    GuessBox *m_letterBox = nullptr;
    PictureButton *m_playWordButton = nullptr;
    PictureButton *m_playLetterButton = nullptr;
    QLabel *m_scoreCaption = nullptr;
    QLabel *m_score = nullptr;
    QLabel *m_definition = nullptr;
    AdPane *m_adPane = nullptr;
    QLabel *m_status = nullptr;
    Announcer *m_announcer = nullptr;
    FocusMark *m_focusMark = nullptr;
    QMenu *m_gameMenu = nullptr;
    // The stops Tab visits, in order; Shift+Tab goes the other way.
    QList<QWidget *> m_tabStops;
};

} // namespace qex
