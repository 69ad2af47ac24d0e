// Reference for the game's start-up: a bare QMainWindow with the game's client size
// (392 x 516) under a menu bar with two menus, nothing else.
//   QT_QPA_PLATFORM=xcb qex_bench_bare_window
#include "probe.h"

#include <QApplication>
#include <QLayout>
#include <QMainWindow>
#include <QMenuBar>

int main(int argc, char *argv[])
{
    const qexbench::StartClock clock;
    qexbench::report("main_entered_ms", clock.elapsedMs());

    QApplication app(argc, argv);
    qexbench::Probe probe(clock);
    probe.mark("app_ready_ms");

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    auto *client = new QWidget(&window);
    client->setFixedSize(392, 516);
    window.setCentralWidget(client);
    window.menuBar()->addMenu(QStringLiteral("Game"))->addAction(QStringLiteral("Exit"));
    window.menuBar()->addMenu(QStringLiteral("Help"))->addAction(QStringLiteral("About"));
    window.layout()->setSizeConstraint(QLayout::SetFixedSize);
    window.show();
    probe.mark("started_up_ms");

    return QApplication::exec();
}
