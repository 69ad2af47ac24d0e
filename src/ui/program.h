#pragma once

#include "engine/gamestate.h"
#include "engine/random.h"
#include "ui/modal.h"

#include <memory>

namespace qex {

class FrmMain;
class ResultDialogPresenter;
class Site;

// The seams a test can replace; the program runs with the defaults.
struct Services {
    RandomSource *random = nullptr;   // null: reseeded from the clock
    ModalRunner modal;                // empty: QDialog::exec()
};

// Everything that lives for the whole run: the program-wide state, the main window and the
// services behind it.
class Program
{
public:
    explicit Program(Services services = {});
    ~Program();

    GameState &state() { return *m_state; }
    FrmMain &frmMain() { return *m_frmMain; }
    Site &site() { return *m_site; }

private:
    std::unique_ptr<GameState> m_state;
    ClockSeededRandom m_clockRandom;
    std::unique_ptr<Site> m_site;
    std::unique_ptr<ResultDialogPresenter> m_dialogs;
    std::unique_ptr<FrmMain> m_frmMain;
};

// Creates the program, lays the first round and shows the main window.
std::unique_ptr<Program> startUp(Services services = {});

} // namespace qex
