/*
 * Builds and shows the end-of-round dialogs. ResultDialogPresenter makes a fresh FrmYouWin or
 * FrmYouLose for each showing, gives it a ResultDialogContext of references to the shared game
 * state, the main window and the site, fills its labels through Form_Load, then hands it to the
 * injected modal runner. Each dialog's four picture-box buttons lead to its Command handlers: next
 * word, submit score, close, and the high-score page. setMainWindow must be called before either
 * show method.
 */
#include "web/resultdialogs.h"

#include "ui/controls.h"
#include "ui/frmmain.h"
#include "web/pages.h"
#include "web/site.h"

#include <QLabel>

namespace qex {

namespace {

// Templated on the concrete dialog so each slot binds to that class's own handler; any type with
// command1 to command4 and the four Command methods fits.
template<typename Dialog>
void connectButtons(Dialog *dialog)
{
    QObject::connect(dialog->command1(), &PictureBox::clicked, dialog, &Dialog::Command1_Click);
    QObject::connect(dialog->command2(), &PictureBox::clicked, dialog, &Dialog::Command2_Click);
    QObject::connect(dialog->command3(), &PictureBox::clicked, dialog, &Dialog::Command3_Click);
    QObject::connect(dialog->command4(), &PictureBox::clicked, dialog, &Dialog::Command4_Click);
}

// Shared by both dialogs: the word just played and the Score as it stands when Form_Load runs.
void fillLabels(ResultDialog &dialog, const GameState &state)
{
    dialog.lblCorrectWord()->setText(state.LastWord);
    dialog.lblWinsInARow()->setText(QString::number(state.Score));
}

} // namespace

FrmYouWin::FrmYouWin(const ResultDialogContext &context, QWidget *parent)
    : ResultDialog(layout::kFrmYouWin, parent), m_context(context)
{
    connectButtons(this);
}

void FrmYouWin::Form_Load() { fillLabels(*this, m_context.state); }

void FrmYouWin::Command1_Click()
{
    // Score is left alone here, unlike in the losing dialog, so the streak carries into the next
    // word.
    m_context.main.GetNewWord();
    accept();
}

// Sends the streak as it stands, without closing the dialog.
void FrmYouWin::Command2_Click() { m_context.site.SubmitYourScore(m_context.state.Score, &m_context.main); }
void FrmYouWin::Command3_Click() { reject(); }
void FrmYouWin::Command4_Click() { m_context.site.OpenUrl(pages::highScores(), this); }

FrmYouLose::FrmYouLose(const ResultDialogContext &context, QWidget *parent)
    : ResultDialog(layout::kFrmYouLose, parent), m_context(context)
{
    connectButtons(this);
}

void FrmYouLose::Form_Load() { fillLabels(*this, m_context.state); }

// Zeroed before GetNewWord so the next round starts with the streak ended; done repeats the reset
// when accept closes the dialog.
void FrmYouLose::Command1_Click()
{
    m_context.state.Score = 0;
    m_context.main.GetNewWord();
    accept();
}

// The dialog is still open here, so done has not yet zeroed the score being submitted.
void FrmYouLose::Command2_Click() { m_context.site.SubmitYourScore(m_context.state.Score, &m_context.main); }

void FrmYouLose::Command3_Click()
{
    m_context.state.Score = 0;
    reject();
}

void FrmYouLose::Command4_Click() { m_context.site.OpenUrl(pages::highScores(), this); }

void FrmYouLose::done(int result)
{
    // Every way of closing ends the streak: buttons, the close box and Escape alike.
    m_context.state.Score = 0;
    ResultDialog::done(result);
}

ResultDialogPresenter::ResultDialogPresenter(GameState &state, Site &site, ModalRunner modal)
    : m_state(state), m_site(site), m_modal(std::move(modal))
{
}

template<typename Dialog>
void ResultDialogPresenter::show()
{
    // setMainWindow must come first: the window is both the dialog's parent and part of its
    // context.
    Q_ASSERT(m_main);
    // A child of the main window, so it opens centred on it and blocks it while open.
    Dialog dialog(ResultDialogContext{m_state, *m_main, m_site}, m_main);
    dialog.Form_Load();
    // The dialog is a local, destroyed as soon as the runner returns, so the runner must be done
    // with it by then.
    m_modal(dialog);
}

void ResultDialogPresenter::showYouWin() { show<FrmYouWin>(); }
void ResultDialogPresenter::showYouLose() { show<FrmYouLose>(); }

} // namespace qex
