#include "web/site.h"

#include "web/pages.h"
#include "web/scorecode.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

namespace qex {

Site::Site(GameState &state, ModalRunner modal, QObject *parent)
    : QObject(parent), m_state(state), m_modal(std::move(modal))
{
}

void Site::OpenUrl(const QString &address, QWidget *owner)
{
    // The owner would let a desktop show its own messages over the right window; Qt on Linux
    // has no use for it, so it is only reported.
    emit urlOpened(address, owner);
    QDesktopServices::openUrl(QUrl(address, QUrl::StrictMode));
}

void Site::SubmitYourScore(Integer score, QWidget *mainWindow)
{
    const std::optional<QString> code = scoreCode(score);
    if (!code) {
        QMessageBox message(QMessageBox::Information, QStringLiteral("QEX Hangman"),
                            QStringLiteral("Scores above %1 cannot be submitted.").arg(kHighestSubmittableScore),
                            QMessageBox::Ok, mainWindow);
        message.setObjectName(QStringLiteral("msgScoreTooHigh"));
        m_modal(message);
        return;
    }
    m_state.ScoreCode = *code;
    OpenUrl(pages::scorePage(m_state.ScoreCode), mainWindow);
}

} // namespace qex
