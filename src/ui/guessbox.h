#pragma once

#include <QClipboard>
#include <QLineEdit>

namespace qex {

// A one-line box for a guess. QLineEdit's maxLength keeps it within its limit; what Qt would
// let in but a guess never holds (control characters, line and paragraph separators, and
// halves of surrogate pairs) is taken out before it lands, however it comes: typed, pasted,
// dropped or from an input method. So a paste keeps as much as fits of what is acceptable,
// and never leaves half a character.
class GuessBox : public QLineEdit
{
    Q_OBJECT
public:
    explicit GuessBox(QWidget *parent = nullptr);

    // The text without what a guess never holds.
    static QString acceptable(const QString &text);

signals:
    // A key that types something (Enter and Backspace included) has arrived and the box has
    // taken it.
    void keyTyped();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void pasteAcceptable(QClipboard::Mode mode);
};

} // namespace qex
