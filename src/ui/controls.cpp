/*
 * Provides the custom widgets the game window is built from: a picture box that paints one pixmap
 * and turns mouse and key input into clicked and keyPressed signals, a filtered single-line text
 * box, and a solid black line. Picture boxes reach assistive technology through an accessibility
 * factory that is installed at most once. The interface that factory makes reads the box's button
 * flag and value callback on every request. The text box keeps a copy of its last accepted text,
 * updated through textChanged. Its validator compares each proposed text with that copy to find
 * what was inserted, then trims only the insertion.
 */
#include "ui/controls.h"

#include "ui/palette.h"

#include <QAccessibleWidget>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QValidator>

namespace qex {

PictureBox::PictureBox(QWidget *parent)
    : QWidget(parent), m_background(colours::kWindow)
{
    // Every constructor calls this, but the static guard inside means only the first call installs
    // the factory, so each box made afterwards is covered without further setup.
    installAccessibility();
    // The background fill in paintEvent covers every pixel, so Qt need not clear the area before
    // painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Plain boxes never take focus; panel and goButton in the main window raise the policy for the
    // boxes that must.
    setFocusPolicy(Qt::NoFocus);
}

void PictureBox::setPicture(const QPixmap &picture)
{
    m_picture = picture;
    // The box is not resized: a larger picture is cut off at the box's edges, and a smaller one
    // leaves the background showing.
    update();
}

void PictureBox::setBackground(QRgb colour)
{
    m_background = colour;
    update();
}

void PictureBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The background fills the whole box first, so transparent parts of the picture and any area
    // beyond it show this colour.
    painter.fillRect(rect(), QColor(m_background));
    painter.drawPixmap(0, 0, m_picture);
    if (m_showsFocus && hasFocus()) {
        QPen pen{QColor(colours::kFocusMark)};
        pen.setStyle(Qt::DotLine);
        painter.setPen(pen);
        // Shrinking the rectangle by one pixel on the right and bottom keeps the dotted lines
        // inside the widget, since drawRect covers one pixel beyond the given width and height.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void PictureBox::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_pressed = true;
    QWidget::mousePressEvent(event);
}

void PictureBox::mouseReleaseEvent(QMouseEvent *event)
{
    // A click needs a left press on this box and then a left release still inside it. Dragging out
    // before releasing cancels it, and a release with no earlier press on this box is ignored.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // Cleared on every release, so a later release cannot reuse an old press.
    m_pressed = false;
    if (click)
        emit clicked();
}

void PictureBox::keyPressEvent(QKeyEvent *event)
{
    const QString text = event->text();
    // Keys without text, such as arrows, Tab and function keys, go on to QWidget so normal
    // handling still applies. Keys with text are consumed here and not passed on.
    if (text.isEmpty()) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Each UTF-16 unit is reported on its own, so Enter arrives as 13 and Command1_KeyPress can
    // test for it.
    for (const QChar c : text)
        emit keyPressed(qint16(c.unicode()));
}

namespace {

class PictureBoxAccessible : public QAccessibleWidget
{
public:
    explicit PictureBoxAccessible(PictureBox *box) : QAccessibleWidget(box, QAccessible::Pane) {}

    // Asked each time: the interface may be made before the box is told it is a button.
    QAccessible::Role role() const override
    {
        return box()->isAccessibleButton() ? QAccessible::Button : QAccessible::Pane;
    }

    QString text(QAccessible::Text t) const override
    {
        // The value comes from the box's callback on each request, so a screen reader always hears
        // the current content.
        if (t == QAccessible::Value)
            return box()->accessibleValue();
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override
    {
        return box()->isAccessibleButton() ? QStringList{pressAction()} : QAccessibleWidget::actionNames();
    }

    void doAction(const QString &action) override
    {
        // A press through assistive technology emits the same clicked signal as a mouse click, but
        // only while the box is marked as a button.
        if (action == pressAction() && box()->isAccessibleButton())
            emit box()->clicked();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    PictureBox *box() const { return static_cast<PictureBox *>(widget()); }
};

QAccessibleInterface *pictureBoxAccessible(const QString &className, QObject *object)
{
    // Any other class, or an object that is not a PictureBox, gets null, which leaves it to other
    // factories and Qt's defaults.
    if (className == QLatin1String("qex::PictureBox"))
        if (auto *box = qobject_cast<PictureBox *>(object))
            return new PictureBoxAccessible(box);
    return nullptr;
}

} // namespace

void PictureBox::installAccessibility()
{
    // A function-local static is initialised exactly once, even if several threads arrive
    // together.
    static const bool installed = [] {
        QAccessible::installFactory(pictureBoxAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}

// Applies the longest-text limit and the character rules to whatever changed, keeping as
// much of an insertion as fits, so a paste never leaves half a character behind.
class TextBoxFilter : public QValidator
{
public:
    explicit TextBoxFilter(TextBox *box) : QValidator(box), m_box(box) {}

    State validate(QString &input, int &pos) const override
    {
        // The proposed text is compared with the last accepted one. The common prefix and suffix
        // are kept as they are, and whatever lies between them counts as the insertion.
        const QString &before = m_box->m_accepted;
        qsizetype prefix = 0;
        const qsizetype shorter = qMin(before.size(), input.size());
        while (prefix < shorter && before.at(prefix) == input.at(prefix))
            ++prefix;
        qsizetype suffix = 0;
        // The suffix stops where the prefix ends, so the two never overlap. For before "aa" and
        // input "aaa", the prefix is 2 and the suffix 0, giving an insertion of "a" at 2.
        while (suffix < shorter - prefix
               && before.at(before.size() - 1 - suffix) == input.at(input.size() - 1 - suffix))
            ++suffix;

        const QString rawInsert = input.mid(prefix, input.size() - prefix - suffix);
        QString insert = TextBox::acceptable(rawInsert);
        const qsizetype kept = prefix + suffix;
        // The limit applies to the insertion only. For before "abc" and input "abXYc" with a limit
        // of 4, the prefix is 2, the suffix 1 and kept is 3, so "XY" is cut to "X" and the result
        // is "abXc".
        if (m_box->m_longest > 0)
            insert.truncate(qMax<qsizetype>(0, m_box->m_longest - kept));

        // If nothing was removed and nothing could be inserted, QLineEdit is told to reject the
        // whole edit. When text was also removed, as when a selection is replaced, the removal
        // still goes through.
        if (insert.isEmpty() && !rawInsert.isEmpty() && input.size() - rawInsert.size() == before.size())
            return Invalid; // a pure insertion of which nothing could be taken
        const QString result = input.left(prefix) + insert + input.right(suffix);
        // The text and cursor are rewritten only when something was dropped. An untouched edit
        // keeps QLineEdit's own cursor position.
        if (result != input) {
            input = result;
            pos = int(prefix + insert.size());
        }
        return Acceptable;
    }

private:
    TextBox *m_box;
};

TextBox::TextBox(QWidget *parent)
    : QLineEdit(parent)
{
    // Parented to the box, so it is deleted along with it.
    setValidator(new TextBoxFilter(this));
    // The filter compares against this copy, so it must follow every change, including text set by
    // the program.
    connect(this, &QLineEdit::textChanged, this, [this](const QString &text) { m_accepted = text; });
}

void TextBox::setLongestText(int units)
{
    // Only later edits are limited; text already in the box is left as it is.
    m_longest = units;
}

QString TextBox::acceptable(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // Drops C0 and C1 controls, lone surrogate halves (so characters outside the basic plane)
        // and line and paragraph separators. For example, "a\tb" becomes "ab".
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

void TextBox::keyPressEvent(QKeyEvent *event)
{
    // Handlers may move the focus, but the key still goes to this box afterwards.
    for (const QChar c : event->text())
        emit keyPressed(qint16(c.unicode()));
    QLineEdit::keyPressEvent(event);
}

void TextBox::inputMethodEvent(QInputMethodEvent *event)
{
    // An input method may ask to replace text beyond the end of the box; QLineEdit would pad
    // the text with blanks to reach it, and a refused insertion would leave the blanks behind.
    // The replacement is kept inside the text as it stands once any selection is removed.
    const int cursor = hasSelectedText() ? selectionStart() : cursorPosition();
    // The length of the text once any selection is gone. For "abc" with the cursor at 3, a request
    // to replace 1 unit from offset 2 clamps start to 0 and count to 0, so the commit is inserted
    // at the cursor.
    const int length = int(text().size() - selectedText().size());
    const int start = qBound(-cursor, event->replacementStart(), length - cursor);
    const int count = qBound(0, event->replacementLength(), length - cursor - start);
    if (start == event->replacementStart() && count == event->replacementLength()) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    // The event is rebuilt with the same preedit text and attributes, and only the replacement
    // range changed.
    QInputMethodEvent inside(event->preeditString(), event->attributes());
    inside.setCommitString(event->commitString(), start, count);
    QLineEdit::inputMethodEvent(&inside);
    // Copies the inner event's accepted state back, so the caller sees whether QLineEdit took it.
    event->setAccepted(inside.isAccepted());
}

LineControl::LineControl(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

void LineControl::paintEvent(QPaintEvent *)
{
    // The whole widget is the line, so its geometry sets the line's length and thickness.
    QPainter(this).fillRect(rect(), Qt::black);
}

} // namespace qex
