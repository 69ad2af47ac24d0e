#include "ui/announcer.h"

#include "game/game.h"
#include "ui/spokenboard.h"

#include <QLabel>

namespace qex {

Announcer::Announcer(Game &game, QLabel *status, QList<QWidget *> playedFrom, QObject *parent)
    : QObject(parent), m_game(game), m_status(status), m_playedFrom(std::move(playedFrom))
{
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
    // The same words twice must be heard twice: a change of text is what is announced.
    if (m_status->text() == sentence)
        m_status->clear();
    m_status->setText(sentence);
    for (QWidget *control : std::as_const(m_playedFrom))
        control->setAccessibleDescription(sentence);
    emit announced(sentence);
}

QString Announcer::lastAnnouncement() const
{
    return m_status->text();
}

} // namespace qex
