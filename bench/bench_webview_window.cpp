// Reference for the game with its ad pane: the bare window of qex_bench_bare_window whose
// client area is one QWebEngineView, off the record like the game's pane, loading one page.
//   QT_QPA_PLATFORM=xcb qex_bench_webview_window http://127.0.0.1:PORT/qexAD.htm
// Only loopback addresses are accepted.
#include "probe.h"

#include <QApplication>
#include <QLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

int main(int argc, char *argv[])
{
    const qexbench::StartClock clock;
    qexbench::report("main_entered_ms", clock.elapsedMs());

    QApplication app(argc, argv);
    const QUrl url(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString());
    if (url.scheme() != u"http" || url.host() != u"127.0.0.1") {
        std::fprintf(stderr, "usage: %s http://127.0.0.1:PORT/page\n", argv[0]);
        return 2;
    }
    qexbench::Probe probe(clock);
    probe.mark("app_ready_ms");

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Bare browser window"));
    auto *profile = new QWebEngineProfile(&window); // off the record, as the game's pane
    auto *view = new QWebEngineView(&window);
    view->setPage(new QWebEnginePage(profile, view));
    view->setFixedSize(392, 516);
    window.setCentralWidget(view);
    window.menuBar()->addMenu(QStringLiteral("Game"))->addAction(QStringLiteral("Exit"));
    window.menuBar()->addMenu(QStringLiteral("Help"))->addAction(QStringLiteral("About"));
    window.layout()->setSizeConstraint(QLayout::SetFixedSize);
    QObject::connect(view, &QWebEngineView::loadFinished, &probe, [&](bool ok) { probe.pageLoaded(ok); });
    view->load(url);
    window.show();
    probe.mark("started_up_ms");

    const int status = QApplication::exec();
    // A page must go before its profile.
    delete view;
    return status;
}
