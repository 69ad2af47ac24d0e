#include "ui/guessbox.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QValidator>

namespace qex {

namespace {

// The last line of defence, for any way in that the box does not filter itself.
class AcceptableText : public QValidator
{
public:
    using QValidator::QValidator;

    State validate(QString &input, int &pos) const override
    {
        const QString kept = GuessBox::acceptable(input);
        if (kept.size() != input.size()) {
            pos = int(GuessBox::acceptable(input.left(pos)).size());
            input = kept;
        }
        return Acceptable;
    }
};

} // namespace

GuessBox::GuessBox(QWidget *parent)
    : QLineEdit(parent)
{
    setValidator(new AcceptableText(this));
}

QString GuessBox::acceptable(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.category()) {
        case QChar::Other_Control:
        case QChar::Other_Surrogate:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            break;
        default:
            out += c;
        }
    }
    return out;
}

void GuessBox::pasteAcceptable(QClipboard::Mode mode)
{
    if (isReadOnly())
        return;
    const QString text = acceptable(QGuiApplication::clipboard()->text(mode));
    if (!text.isEmpty())
        insert(text);
}

void GuessBox::keyPressEvent(QKeyEvent *event)
{
    // The key goes to this box first; then whoever listens may move the focus, and a control
    // that names what the box holds already reads the new text when it takes the focus.
    const bool typed = !event->text().isEmpty();
    if (event->matches(QKeySequence::Paste)) {
        pasteAcceptable(QClipboard::Clipboard);
        event->accept();
    } else {
        QLineEdit::keyPressEvent(event);
    }
    if (typed)
        emit keyTyped();
}

void GuessBox::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (auto *pasteAction = menu->findChild<QAction *>(QStringLiteral("edit-paste"))) {
        pasteAction->disconnect(this);
        connect(pasteAction, &QAction::triggered, this, [this] { pasteAcceptable(QClipboard::Clipboard); });
    }
    menu->popup(event->globalPos());
}

void GuessBox::mouseReleaseEvent(QMouseEvent *event)
{
    // The X11 selection, pasted with the middle button.
    if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
        deselect();
        setCursorPosition(cursorPositionAt(event->position().toPoint()));
        pasteAcceptable(QClipboard::Selection);
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void GuessBox::dropEvent(QDropEvent *event)
{
    if (!event->mimeData()->hasText()) {
        QLineEdit::dropEvent(event);
        return;
    }
    QMimeData filtered;
    filtered.setText(acceptable(event->mimeData()->text()));
    QDropEvent copy(event->position(), event->possibleActions(), &filtered, event->buttons(), event->modifiers(),
                    event->type());
    copy.setDropAction(event->proposedAction());
    QLineEdit::dropEvent(&copy);
    event->setDropAction(copy.dropAction());
    event->setAccepted(copy.isAccepted());
}

void GuessBox::inputMethodEvent(QInputMethodEvent *event)
{
    // An input method may ask to replace text beyond the end of the box; QLineEdit would pad
    // the text with blanks to reach it, and a refused insertion would leave the blanks behind.
    // The replacement is kept inside the text as it stands once any selection is removed.
    const int cursor = hasSelectedText() ? selectionStart() : cursorPosition();
    const int length = int(text().size() - selectedText().size());
    const int start = qBound(-cursor, event->replacementStart(), length - cursor);
    const int count = qBound(0, event->replacementLength(), length - cursor - start);
    const QString commit = acceptable(event->commitString());
    if (start == event->replacementStart() && count == event->replacementLength()
        && commit == event->commitString()) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    QInputMethodEvent inside(event->preeditString(), event->attributes());
    inside.setCommitString(commit, start, count);
    QLineEdit::inputMethodEvent(&inside);
    event->setAccepted(inside.isAccepted());
}

} // namespace qex
