#pragma once

#include <QDialog>

namespace qex {

namespace layout {
struct ResultDialogLayout;
}

// The end of a round: "You Win!" or "Oops!", naming the word and the score, with four picture
// buttons. exec() returns Accepted when the player asks for a new word, Rejected when the
// dialog is closed in any other way (Close, the close box, Escape). The two web buttons leave
// it open; the window that shows it acts on them.
class ResultDialog : public QDialog
{
    Q_OBJECT
public:
    enum class Kind { Won, Lost };

    ResultDialog(Kind kind, const QString &word, int score, QWidget *parent);

    Kind kind() const { return m_kind; }

signals:
    void submitScoreRequested();
    void highScoresRequested();

private:
    void build(const layout::ResultDialogLayout &layout);

    Kind m_kind;
};

} // namespace qex
