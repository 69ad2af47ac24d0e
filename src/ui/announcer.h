#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QLabel;

namespace qex {

class Game;

// Says what each play did, for a player who listens. The sentence goes onto the status line, a
// label that assistive technology sees as a notification: each announcement shows it afresh,
// and a screen reader speaks a notification as it is shown, wherever the focus is. (Name and
// description changes are spoken only on the focused control, and Qt 6.4 sends them in a
// form that Orca 43 rejects.)
//
// The sentence is shown once the event that caused it is over and the window is active again:
// a focus change, or the return to the window after a dialog, is then read first and does not
// cut the announcement short.
class Announcer : public QObject
{
    Q_OBJECT
public:
    Announcer(Game &game, QLabel *status, QObject *parent = nullptr);

    void announce(const QString &sentence);
    // Drops what has not been shown yet: a result dialog reads the end of the round itself.
    void discardPending();
    QString lastAnnouncement() const;

signals:
    void announced(const QString &sentence);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showPending();

    Game &m_game;
    QLabel *m_status;
    QString m_pending;
    bool m_scheduled = false;
    quint64 m_schedule = 0; // which scheduling a waiting timer belongs to
};

} // namespace qex
