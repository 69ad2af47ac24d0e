#pragma once

#include "support/fakeboard.h"
#include "ui/frmmain.h"
#include "ui/program.h"

#include <QAction>
#include <QDesktopServices>
#include <QUrl>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace qex::test {

// A control by its objectName; a missing one is a failure of the layout, not of the caller.
template<typename T = QWidget>
T *control(const QObject *root, const QString &name)
{
    T *found = root->findChild<T *>(name);
    if (!found)
        qFatal("No control named %s", qPrintable(name));
    return found;
}

inline QString caption(const QObject *root, const QString &name) { return control<QLabel>(root, name)->text(); }
inline QString boxText(const QObject *root, const QString &name) { return control<QLineEdit>(root, name)->text(); }
inline QString indexed(const char *array, int i) { return QStringLiteral("%1(%2)").arg(QLatin1String(array)).arg(i); }

// The board read from the widgets, in the compact form of FakeBoard::pattern().
inline QString boardPattern(const QObject *main)
{
    QString out;
    for (int i = 0; i < kBoardCells; ++i) {
        const QString c = caption(main, indexed("Letter1", i));
        const bool line = !control(main, indexed("WLine1", i))->isHidden();
        out += !c.isEmpty() ? c : line ? QStringLiteral("_") : QStringLiteral(".");
    }
    while (out.endsWith(u'.'))
        out.chop(1);
    return out;
}

inline int stagesShown(const QObject *main)
{
    int shown = 0;
    for (int i = 0; i < kFigureStages; ++i)
        shown += !control(main, indexed("Image1", i))->isHidden();
    return shown;
}

inline void trigger(const QObject *main, const char *action)
{
    control<QAction>(main, QLatin1String(action))->trigger();
}

// Leaves a dialog by one of its buttons (by name), its close box ("close") or Escape.
inline void leaveDialog(QDialog &dialog, const QString &how)
{
    if (how == u"close")
        dialog.close();
    else if (how == u"escape")
        QTest::keyClick(&dialog, Qt::Key_Escape);
    else
        QTest::mouseClick(control(&dialog, how), Qt::LeftButton);
}

// Takes every address meant for the default browser, so no test ever opens one.
class BrowserCapture : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
    BrowserCapture()
    {
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
    }
    ~BrowserCapture() override
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    }
public slots:
    void open(const QUrl &url) { opened << url; }
};

// The whole program as players run it, with chosen words and dialogs answered in code.
struct ProgramFixture {
    BrowserCapture browser;
    FixedRandom random;
    std::function<void(QDialog &)> answer; // called with each modal dialog
    QStringList dialogsShown;
    std::unique_ptr<Program> program;

    explicit ProgramFixture(int firstIndex = 1)
    {
        random.values << rForIndex(firstIndex);
        Services services;
        services.random = &random;
        services.modal = [this](QDialog &dialog) {
            dialogsShown << dialog.objectName();
            dialog.show();
            if (answer)
                answer(dialog);
            if (dialog.isVisible())
                dialog.reject();
            return dialog.result();
        };
        program = startUp(std::move(services));
        activate();
    }

    // Without a window manager nothing activates windows by itself; a player's click would.
    void activate() { QApplication::setActiveWindow(&main()); }

    FrmMain &main() { return program->frmMain(); }
    GameState &state() { return program->state(); }
    void nextWord(int index) { random.values << rForIndex(index); }

    // Keys as a player types them: each goes to whichever control has the focus.
    void press(const QString &keys)
    {
        for (const QChar c : keys) {
            QWidget *target = QApplication::focusWidget();
            if (!target)
                qFatal("No control has the focus");
            if (c == u'\n')
                QTest::keyClick(target, Qt::Key_Return);
            else if (c.unicode() > 0x20 && c.unicode() < 0x7f)
                QTest::keyClick(target, c.toLatin1());
            else
                QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
    // Types text into a box after giving it the focus, as a click into it would.
    void typeInto(const char *box, const QString &text)
    {
        auto *edit = control<QLineEdit>(&main(), QLatin1String(box));
        if (QApplication::activeWindow() != &main())
            activate();
        edit->setFocus(Qt::MouseFocusReason);
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
};

} // namespace qex::test
