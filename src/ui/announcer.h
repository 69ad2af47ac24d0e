#pragma once

#include <QList>
#include <QObject>
#include <QString>

class QLabel;
class QWidget;

namespace qex {

class Game;

// Says what each play did, for a player who listens: one status line, a label whose text (and
// so its accessible name) is the latest announcement, which any client of the accessibility
// bus sees change. A screen reader speaks such a change only on the control that has the
// focus, so the announcement is also the description of the controls a player plays from:
// the letter box, which takes the focus back after every letter played and whose description
// is read with it, and the word box, which keeps the focus after a word.
class Announcer : public QObject
{
    Q_OBJECT
public:
    Announcer(Game &game, QLabel *status, QList<QWidget *> playedFrom, QObject *parent = nullptr);

    void announce(const QString &sentence);
    QString lastAnnouncement() const;

signals:
    void announced(const QString &sentence);

private:
    Game &m_game;
    QLabel *m_status;
    QList<QWidget *> m_playedFrom;
};

} // namespace qex
