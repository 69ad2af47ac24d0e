#pragma once

#include "engine/gamestate.h"
#include "ui/modal.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

namespace qex {

// The program's links to the maker's web site: pages opened in the default browser and
// score submission. Results of the desktop are not examined and nothing is read back.
class Site : public QObject
{
    Q_OBJECT
public:
    Site(GameState &state, ModalRunner modal, QObject *parent = nullptr);

    // Hands the address to the default browser on behalf of the owner window.
    void OpenUrl(const QString &address, QWidget *owner);

    // Opens the score page with the score's code, owned by the main window. A score too high
    // to encode is not sent; the player is told so instead.
    void SubmitYourScore(Integer score, QWidget *mainWindow);

signals:
    // Every address handed to the desktop, with the window it was opened for.
    void urlOpened(const QString &address, QWidget *owner);

private:
    GameState &m_state;
    ModalRunner m_modal;
};

} // namespace qex
