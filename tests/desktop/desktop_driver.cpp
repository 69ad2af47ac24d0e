// The game as players start it (src/main.cpp: the same command line, application description
// and start-up, the ad pane's browser included), with a line-based channel on stdin through
// which check-desktop.sh asks what only the program itself knows:
//   state     "state wid=<main window id> surfaces=<native windows made for it> states=<Qt window
//             states> size=<w>x<h> view=<0|1, the pane's browser view exists>"
//   maximise  asks the front window (a result dialog if one is open, else the main window) for
//             the maximised state, as the title bar's maximise button does in Qt's own
//             decorations on Wayland (QWindow::setWindowStates)
//   lose      plays letters that are not in the word until the round is lost: the lose dialog
//             opens (and runs modally, as in the game)
//   dialog    "dialog wid=<id> states=<states> size=<w>x<h>" of the open result dialog
//   exit      chooses Game > Exit, as the player does
// Each answer is one line on stdout.
#include "ui/application.h"
#include "ui/mainwindow.h"
#include "web/adpane.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPlatformSurfaceEvent>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

// Counts the native windows made for the main window: more than one means it was replaced.
class SurfaceCounter : public QObject
{
public:
    int created = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::PlatformSurface
            && static_cast<QPlatformSurfaceEvent *>(event)->surfaceEventType()
                   == QPlatformSurfaceEvent::SurfaceCreated
            && watched->objectName() == u"frmMainWindow")
            ++created;
        return false;
    }
};

void answer(const QByteArray &line)
{
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QByteArray describe(QWidget *window)
{
    QWindow *handle = window->windowHandle();
    return "wid=" + QByteArray::number(qulonglong(window->winId()))
           + " states=" + QByteArray::number(handle ? int(handle->windowStates()) : -1)
           + " size=" + QByteArray::number(window->width()) + "x" + QByteArray::number(window->height());
}

} // namespace

int main(int argc, char *argv[])
{
    qex::answerCommandLine(argc, argv);
    QApplication app(argc, argv);
    SurfaceCounter surfaces;
    app.installEventFilter(&surfaces);
    qex::describeApplication();
    const auto program = qex::startUp();
    qex::MainWindow &main = program->mainWindow();

    std::function<void()> playMiss = [&] {
        qex::Game &game = program->game();
        if (!game.isRoundInPlay())
            return;
        for (char c = 'a'; c <= 'z'; ++c) {
            const QChar letter = QLatin1Char(c);
            if (!game.word().contains(letter, Qt::CaseInsensitive) && !game.missedLetters().contains(letter, Qt::CaseInsensitive)) {
                main.findChild<QLineEdit *>(QStringLiteral("txtNextLetter"))->setText(letter);
                QTimer::singleShot(0, &main, playMiss); // runs in the dialog's loop once it opens
                main.playLetter();
                return;
            }
        }
    };

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            return;
        }
        for (const QByteArray &command : QByteArray(buffer, n).split('\n')) {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (command == "state") {
                answer("state " + describe(&main) + " surfaces=" + QByteArray::number(surfaces.created)
                       + " view=" + QByteArray(main.adPane()->view() ? "1" : "0"));
            } else if (command == "maximise") {
                QWindow *window = (dialog ? static_cast<QWidget *>(dialog) : &main)->windowHandle();
                window->setWindowStates(window->windowStates() ^ Qt::WindowMaximized);
                answer("asked");
            } else if (command == "lose") {
                QTimer::singleShot(0, &main, playMiss);
                answer("playing");
            } else if (command == "exit") {
                answer("exiting");
                main.findChild<QAction *>(QStringLiteral("menuExit"))->trigger();
            } else if (command == "dialog") {
                answer(dialog ? "dialog " + describe(dialog) : QByteArray("dialog none"));
            }
        }
    });
    return QApplication::exec();
}
