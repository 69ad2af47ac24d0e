/*
 * Paints a Picture. Each paint fills the whole box with the window colour, then draws the pixmap
 * unscaled at the top-left, either once or tiled across the full width but only as tall as the
 * picture.
 */
#include "ui/picture.h"

#include "ui/palette.h"

#include <QPainter>

namespace qex {

Picture::Picture(const QPixmap &picture, Across across, QWidget *parent)
    : QWidget(parent), m_picture(picture), m_across(across)
{
    // Declared opaque because every paint covers the whole rect with the window colour first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

void Picture::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(colours::kWindow));
    if (m_across == Across::Repeated)
        painter.drawTiledPixmap(0, 0, width(), qRound(m_picture.deviceIndependentSize().height()), m_picture);
    else
        painter.drawPixmap(0, 0, m_picture);
}

} // namespace qex
