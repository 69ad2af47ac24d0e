/*
 * The main window that is also the Board a round is drawn on: its Board overrides read and write
 * the letter cells, underlines, figure stages, missed letters, definition, score and the two guess
 * boxes. It owns its RoundEngine and holds the game state and the site by reference. Slots take
 * key presses, clicks and menu choices.
 */
#pragma once

#include "engine/board.h"
#include "engine/roundengine.h"

#include <QMainWindow>

#include <array>

class QLabel;
class QAction;

namespace qex {

class AdPane;
class LineControl;
class PictureBox;
class Site;
class TextBox;

// The main window: the board, the two guess boxes, the score, the definition, the ad pane and
// the menus. Its handlers only feed the round engine and the site links.
class FrmMain : public QMainWindow, public Board
{
    Q_OBJECT
public:
    // State and site are kept as references, so both must outlive the window.
    FrmMain(GameState &state, RandomSource &random, ResultDialogs &dialogs, Site &site,
            QWidget *parent = nullptr);
    ~FrmMain() override;

    // Lays the first round; runs before the window is first shown.
    void Form_Load();
    // Starts a new round; the result dialogs call it too.
    void GetNewWord();

    // The engine is a member, so this reference is valid only while the window lives.
    RoundEngine &engine() { return m_engine; }
    // Null until the pane is created.
    AdPane *adPane() const { return m_webBrowser1; }

    // Board
    QString letterCaption(int cell) const override;
    // The per-cell arrays hold kBoardCells entries, so a cell indexes them from 0 to kBoardCells -
    // 1.
    void setLetterCaption(int cell, const QString &caption) override;
    void setUnderlineVisible(int cell, bool visible) override;
    // Stages index m_image1, which has kFigureStages entries.
    void setStageVisible(int stage, bool visible) override;
    QString wrongLetters() const override;
    void setWrongLetters(const QString &text) override;
    QString definitionCaption() const override;
    void setDefinitionCaption(const QString &caption) override;
    void setScoreCaption(const QString &caption) override;
    QString nextLetterText() const override;
    void setNextLetterText(const QString &text) override;
    QString guessWordText() const override;
    void setGuessWordText(const QString &text) override;
    void focusNextLetter() override;
    void navigateAdPane(const QString &address) override;

public slots:
    void txtNextLetter_KeyPress(qint16 keyAscii);
    void Command1_KeyPress(qint16 keyAscii);
    void Command1_Click();
    void txtGuessWord_KeyPress(qint16 keyAscii);
    void Command2_KeyPress(qint16 keyAscii);
    void Command2_Click();

    void menuGetNewWord_Click();
    void MenuRanking_Click();
    void menuHighScores_Click();
    void menuExit_Click();
    void menuHowToPlay_Click();
    void menuWhatIs_Click();
    void menuAboutQEXMan_Click();
    void MenuAbout_Click();

private:
    void buildControls();
    void buildMenus();
    void describeForAssistiveTechnology();
    void setTabOrder();

    // Both references are bound in the constructor and cannot be reseated.
    GameState &m_state;
    Site &m_site;
    RoundEngine m_engine;

    PictureBox *m_picture1 = nullptr;
    PictureBox *m_picture2 = nullptr;
    PictureBox *m_picture3 = nullptr;
    PictureBox *m_picture4 = nullptr;
    PictureBox *m_picture5 = nullptr;
    PictureBox *m_picFooter = nullptr;
    PictureBox *m_command1 = nullptr;
    PictureBox *m_command2 = nullptr;
    TextBox *m_txtWrongLetters = nullptr;
    TextBox *m_txtGuessWord = nullptr;
    TextBox *m_txtNextLetter = nullptr;
    QLabel *m_label1 = nullptr;
    QLabel *m_lblScore = nullptr;
    QLabel *m_lblDef = nullptr;
    AdPane *m_webBrowser1 = nullptr;
    // The empty braces start every slot as null until the controls are placed.
    std::array<QLabel *, kBoardCells> m_letter1{};
    std::array<LineControl *, kBoardCells> m_wLine1{};
    std::array<PictureBox *, kFigureStages> m_image1{};
};

} // namespace qex
