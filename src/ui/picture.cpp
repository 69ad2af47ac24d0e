#include "ui/picture.h"

#include "ui/palette.h"

#include <QPainter>

namespace qex {

Picture::Picture(const QPixmap &picture, QWidget *parent)
    : QWidget(parent), m_picture(picture)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

void Picture::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(colours::kWindow));
    painter.drawPixmap(0, 0, m_picture);
}

} // namespace qex
