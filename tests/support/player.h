#pragma once

#include "support/boardreader.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>

namespace qex::test {

// Where the keyboard goes: an open menu takes every key while it is open (Qt gives it the
// keyboard, as the desktop would), otherwise the control that has the focus.
inline QWidget *keyboardTarget()
{
    if (QWidget *popup = QApplication::activePopupWidget())
        return popup;
    QWidget *target = QApplication::focusWidget();
    if (!target)
        qFatal("No control has the focus");
    return target;
}

// Keys as a player types them: each goes to whichever control has the focus at that moment.
// "\n" is Enter, "\x1b" Escape, "\t" Tab; any other character is typed as text.
inline void press(const QString &keys)
{
    for (const QChar c : keys) {
        QWidget *target = keyboardTarget();
        if (c == u'\n')
            QTest::keyClick(target, Qt::Key_Return);
        else if (c == u'\x1b')
            QTest::keyClick(target, Qt::Key_Escape);
        else if (c == u'\t')
            QTest::keyClick(target, Qt::Key_Tab);
        else if (c == u' ')
            QTest::keyClick(target, Qt::Key_Space, Qt::NoModifier);
        else if (c.unicode() > 0x20 && c.unicode() < 0x7f)
            QTest::keyClick(target, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

inline void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(keyboardTarget(), key, modifiers);
}

// Clicks into a box, as a player does before typing, then types the text there.
inline void typeInto(QWidget *window, const char *box, const QString &text)
{
    auto *edit = control<QLineEdit>(window, QLatin1String(box));
    if (QApplication::activeWindow() != window->window())
        QApplication::setActiveWindow(window->window());
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(edit->width() - 2, edit->height() / 2));
    press(text);
}

// The control that has the focus, by name, for comparing with what a player expects.
inline QString focusName()
{
    const QWidget *w = QApplication::focusWidget();
    return w ? w->objectName() : QStringLiteral("(no focus)");
}

// Leaves a dialog as a player would: "escape" types Escape into whatever has the focus there,
// "close" uses the close box, and any other name clicks that button.
inline void leaveDialog(QDialog &dialog, const QString &how)
{
    if (how == u"escape")
        press(QStringLiteral("\x1b"));
    else if (how == u"close")
        dialog.close();
    else
        QTest::mouseClick(control(&dialog, how), Qt::LeftButton);
}

} // namespace qex::test
