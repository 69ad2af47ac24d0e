/*
 * Builds the objects that live for the whole run. Empty seams fall back to exec() and the
 * clock-seeded random source. The site, the result-dialog presenter and the main form are created
 * in that order, and each one takes references to those made before it.
 */
#include "ui/program.h"

#include "ui/frmmain.h"
#include "web/resultdialogs.h"
#include "web/site.h"

namespace qex {

Program::Program(Services services)
    : m_state(std::make_unique<GameState>())
{
    ModalRunner modal = services.modal ? services.modal : execModalRunner();
    RandomSource &random = services.random ? *services.random : m_clockRandom;
    m_site = std::make_unique<Site>(*m_state, modal);
    m_dialogs = std::make_unique<ResultDialogPresenter>(*m_state, *m_site, modal);
    m_frmMain = std::make_unique<FrmMain>(*m_state, random, *m_dialogs, *m_site);
    // Set afterwards because the form needs the presenter when it is constructed.
    m_dialogs->setMainWindow(m_frmMain.get());
}

// Members are destroyed in reverse of declaration, so the form goes before the presenter and the
// site it refers to.
Program::~Program() = default;

std::unique_ptr<Program> startUp(Services services)
{
    auto program = std::make_unique<Program>(std::move(services));
    program->frmMain().Form_Load();
    program->frmMain().show();
    program->frmMain().focusNextLetter();
    return program;
}

} // namespace qex
