/*
 * Paints a PictureButton and narrows its keys. Enter and Return click it at once. Space reaches
 * the base class only while m_spacePresses is set. Every other key is ignored, so it travels on to
 * the parent.
 */
#include "ui/picturebutton.h"

#include "ui/palette.h"

#include <QKeyEvent>
#include <QPainter>

namespace qex {

PictureButton::PictureButton(const QPixmap &picture, QWidget *parent)
    : QAbstractButton(parent), m_picture(picture)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

QSize PictureButton::sizeHint() const
{
    // Sized to the pixmap in device-independent pixels, so a high-density picture keeps its
    // designed size on screen.
    return m_picture.deviceIndependentSize().toSize();
}

void PictureButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(colours::kWindow));
    painter.drawPixmap(0, 0, m_picture);
    if (hasFocus()) {
        // The toolkit's focus colour, as on the panels; inside the picture's own box.
        QPen pen(palette().color(QPalette::Active, QPalette::Highlight), 2);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        // Inset by one pixel because the 2-pixel pen is centred on the path, which keeps the whole
        // frame inside the button.
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

void PictureButton::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        click();
        return;
    case Qt::Key_Space:
        // Press and release both go to the base class, which clicks on release.
        if (m_spacePresses) {
            QAbstractButton::keyPressEvent(event);
            return;
        }
        break;
    default:
        break;
    }
    // QAbstractButton would move the focus on arrow keys; here only Tab does.
    event->ignore();
}

void PictureButton::keyReleaseEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space && m_spacePresses)
        QAbstractButton::keyReleaseEvent(event);
    else
        event->ignore();
}

} // namespace qex
