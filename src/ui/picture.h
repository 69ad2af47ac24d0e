#pragma once

#include <QPixmap>
#include <QWidget>

namespace qex {

// A borderless box that draws one picture unscaled at its top-left corner on the window
// colour: the panels, the footer and the strips of the figure. A picture that is the same
// all the way across, such as the footer's, is one column wide and repeated to the right.
class Picture : public QWidget
{
    Q_OBJECT
public:
    enum class Across { Once, Repeated };

    explicit Picture(const QPixmap &picture, QWidget *parent = nullptr) : Picture(picture, Across::Once, parent) {}
    Picture(const QPixmap &picture, Across across, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_picture;
    Across m_across;
};

} // namespace qex
