/*
 * Turns the game's round-started, letter and word signals into sentences through the spoken::
 * functions and shows them on a status label marked as a notification. Only the newest unshown
 * sentence is kept. Showing waits for the next event-loop turn and, if the window is visible but
 * not active, for its activation, or at most one second. m_schedule numbers each scheduling, so a
 * timer left over from an earlier one does nothing.
 */
#include "ui/announcer.h"

#include "game/game.h"
#include "ui/accessibility.h"
#include "ui/spokenboard.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>

#include <utility>

namespace qex {

namespace {
// Without a window manager (or offscreen) a window may never become active: then waiting for
// it ends here.
constexpr int kLongestWaitForWindowMs = 1000;
} // namespace

Announcer::Announcer(Game &game, QLabel *status, QObject *parent)
    : QObject(parent), m_game(game), m_status(status)
{
    accessibility::markAsNotification(m_status);
    m_status->hide();
    connect(&m_game, &Game::roundStarted, this, [this] { announce(spoken::newRound(m_game)); });
    connect(&m_game, &Game::letterPlayed, this, [this](QChar letter, const PlayOutcome &outcome) {
        announce(spoken::letterPlayed(letter, outcome, m_game));
    });
    connect(&m_game, &Game::wordGuessed, this, [this](const QString &guess, const PlayOutcome &outcome) {
        announce(spoken::wordGuessed(guess, outcome, m_game));
    });
}

void Announcer::announce(const QString &sentence)
{
    if (sentence.isEmpty())
        return;
    // A later sentence replaces an earlier pending one, and the timer that is already scheduled
    // shows it.
    m_pending = sentence;
    if (m_scheduled)
        return;
    m_scheduled = true;
    const quint64 round = ++m_schedule;
    QTimer::singleShot(0, this, [this, round] {
        QWidget *window = m_status->window();
        // A window that is hidden will not be activated, so the sentence is shown at once rather
        // than waiting.
        if (window->isActiveWindow() || !window->isVisible()) {
            showPending();
            return;
        }
        window->installEventFilter(this);
        QTimer::singleShot(kLongestWaitForWindowMs, this, [this, round] {
            // showPending clears m_scheduled, so this fallback does nothing once activation has
            // already shown the sentence.
            if (round == m_schedule && m_scheduled)
                showPending();
        });
    });
}

bool Announcer::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::WindowActivate && watched == m_status->window()) {
        // After Qt has told the bus about the window and its focus.
        const quint64 round = m_schedule;
        QTimer::singleShot(0, this, [this, round] {
            if (round == m_schedule && m_scheduled)
                showPending();
        });
    }
    return QObject::eventFilter(watched, event);
}

void Announcer::discardPending()
{
    m_pending.clear();
}

void Announcer::showPending()
{
    // The filter goes in every case; while it stays installed, each activation would post another
    // check.
    m_status->window()->removeEventFilter(this);
    m_scheduled = false;
    if (m_pending.isEmpty())
        return;
    // Takes the sentence and empties m_pending in one step, so a later discardPending or empty
    // show has nothing left to show.
    const QString sentence = std::exchange(m_pending, QString());
    // Shown afresh each time, so the same words twice are heard twice.
    m_status->hide();
    m_status->setText(sentence);
    m_status->show();
    emit announced(sentence);
}

QString Announcer::lastAnnouncement() const
{
    // The label keeps its text after it is shown, so this is the last sentence shown, not one
    // still pending.
    return m_status->text();
}

} // namespace qex
