#pragma once

#include "engine/board.h"
#include "engine/gamestate.h"
#include "ui/modal.h"
#include "ui/resultdialog.h"

namespace qex {

class FrmMain;
class Site;

// What the end-of-round dialogs need from the rest of the program.
struct ResultDialogContext {
    GameState &state;
    FrmMain &main;
    Site &site;
};

// "You Win!": names the word and the streak that now includes it.
class FrmYouWin : public ResultDialog
{
    Q_OBJECT
public:
    FrmYouWin(const ResultDialogContext &context, QWidget *parent);

    void Form_Load();
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();

private:
    ResultDialogContext m_context;
};

// "Oops!": names the word and the streak the loss has ended. However it closes, the score
// goes back to 0.
class FrmYouLose : public ResultDialog
{
    Q_OBJECT
public:
    FrmYouLose(const ResultDialogContext &context, QWidget *parent);

    void Form_Load();
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();

    void done(int result) override;

private:
    ResultDialogContext m_context;
};

// Builds each dialog afresh for every showing and runs it modally over the main window.
class ResultDialogPresenter final : public ResultDialogs
{
public:
    ResultDialogPresenter(GameState &state, Site &site, ModalRunner modal);
    void setMainWindow(FrmMain *main) { m_main = main; }

    void showYouWin() override;
    void showYouLose() override;

private:
    template<typename Dialog>
    void show();

    GameState &m_state;
    Site &m_site;
    ModalRunner m_modal;
    FrmMain *m_main = nullptr;
};

} // namespace qex
