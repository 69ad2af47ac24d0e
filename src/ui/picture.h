#pragma once

#include <QPixmap>
#include <QWidget>

namespace qex {

// A borderless box that draws one picture unscaled at its top-left corner on the window
// colour: the panels, the footer and the strips of the figure.
class Picture : public QWidget
{
    Q_OBJECT
public:
    explicit Picture(const QPixmap &picture, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_picture;
};

} // namespace qex
