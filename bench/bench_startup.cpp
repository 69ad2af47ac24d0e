// The game started as main.cpp starts it, with a probe that reports how long after process
// start the main window first paints (and, with the ad pane built in, when its page is in).
// Run by bench/driver.py under Xvfb; by hand:
//   QT_QPA_PLATFORM=xcb qex_bench_startup
// prints "QEXBENCH <figure> <ms since process start>" lines and keeps running until
// QEX_BENCH_RUN_MS after start (3000 when unset, 0: until closed), so the driver can read
// its memory meanwhile.
#include "probe.h"
#include "support/urlcatcher.h"

#include "ui/application.h"
#include "ui/mainwindow.h"
#include "web/adpane.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    const qexbench::StartClock clock;
    qexbench::report("main_entered_ms", clock.elapsedMs());

    qex::answerCommandLine(argc, argv);
    QApplication app(argc, argv);
    qex::describeApplication();
    qex::test::UrlCatcher urls; // a benchmark never opens a page
    qexbench::Probe probe(clock);
    probe.mark("app_ready_ms");

    const auto program = qex::startUp();
    probe.mark("started_up_ms");

#if QEX_WITH_AD_PANE
    // The pane makes its browser only after its first paint; follow it when it appears.
    qex::AdPane *pane = program->mainWindow().adPane();
    // The view is a QWebEngineView from the pane's module; linking WebEngine here would bring
    // back the start-up cost the module avoids, so its signal is connected by name.
    QObject::connect(pane, &qex::AdPane::viewCreated, &probe, [&] {
        probe.mark("view_created_ms");
        QObject::connect(pane->view(), SIGNAL(loadFinished(bool)), &probe, SLOT(pageLoaded(bool)));
    });
#endif

    return QApplication::exec();
}
