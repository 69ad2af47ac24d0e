#pragma once

#include <QLineEdit>
#include <QPixmap>
#include <QWidget>

#include <functional>

namespace qex {

// A borderless box that draws one picture unscaled at its top-left corner on a flat
// background. Used for the panels, the figure strips and the picture buttons.
class PictureBox : public QWidget
{
    Q_OBJECT
public:
    explicit PictureBox(QWidget *parent = nullptr);

    void setPicture(const QPixmap &picture);
    QPixmap picture() const { return m_picture; }
    void setBackground(QRgb colour);
    // Buttons draw a dotted focus mark so a keyboard player sees where Enter goes.
    void setShowsFocus(bool shows) { m_showsFocus = shows; }

    // How assistive technology sees the box: a button that can be pressed, or a panel; and
    // for a panel, text that sums up what it holds (read when asked, so always current).
    void setAccessibleButton(bool button) { m_accessibleButton = button; }
    bool isAccessibleButton() const { return m_accessibleButton; }
    void setAccessibleValue(std::function<QString()> value) { m_accessibleValue = std::move(value); }
    QString accessibleValue() const { return m_accessibleValue ? m_accessibleValue() : QString(); }

    // Installs the accessibility support for picture boxes; once per application.
    static void installAccessibility();

signals:
    void clicked();
    // Each typed character, its first 16-bit unit as the key code (13 for Enter), before
    // anything else sees it.
    void keyPressed(qint16 keyCode);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QPixmap m_picture;
    QRgb m_background;
    bool m_pressed = false;
    bool m_showsFocus = false;
    bool m_accessibleButton = false;
    std::function<QString()> m_accessibleValue;
};

// A single-line text box that reports every typed character before taking it, holds at most
// a given number of 16-bit units, and takes neither control characters nor characters
// outside the basic plane, however they arrive (typing, paste, drop, input method).
class TextBox : public QLineEdit
{
    Q_OBJECT
public:
    explicit TextBox(QWidget *parent = nullptr);

    // 0 means no limit.
    void setLongestText(int units);
    int longestText() const { return m_longest; }

    // Removes what a text box never holds.
    static QString acceptable(const QString &text);

signals:
    void keyPressed(qint16 keyCode);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;

private:
    friend class TextBoxFilter;
    int m_longest = 0;
    QString m_accepted;
};

// A horizontal or vertical line: the widget's whole box is the line.
class LineControl : public QWidget
{
    Q_OBJECT
public:
    explicit LineControl(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace qex
