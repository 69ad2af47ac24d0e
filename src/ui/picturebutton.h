#pragma once

#include <QAbstractButton>
#include <QPixmap>

namespace qex {

// A button that shows only its picture, drawn unscaled at its top-left corner on the window
// colour, with a frame in the focus colour while it has the focus so a keyboard player sees where Enter
// goes. Enter presses it. Arrow keys do nothing; Escape and other keys go on to the window.
class PictureButton : public QAbstractButton
{
    Q_OBJECT
public:
    PictureButton(const QPixmap &picture, QWidget *parent = nullptr);

    // Space presses it too, as on any push button; the Go buttons of the main window leave
    // Space alone, since a blank is a letter that players type.
    void setSpacePresses(bool presses) { m_spacePresses = presses; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    QPixmap m_picture;
    bool m_spacePresses = true;
};

} // namespace qex
