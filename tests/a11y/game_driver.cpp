// The game as players run it, for the accessibility tests: the same application description
// and start-up as src/main.cpp, its pane's browser included, but with the words chosen on the
// command line (entry numbers of the built-in list, laid in order) and the ad page taken from
// --ad-page, a page the test serves on the loopback interface, so that nothing leaves the
// machine. Without --ad-page the pane's browser stays off. Dialogs run with their real
// exec(), so the bus sees them as it would.
//   game_driver --ad-page=http://127.0.0.1:PORT/qexAD.htm 766 3500 1761
#include "support/chosenwords.h"
#include "ui/application.h"
#include "ui/mainwindow.h"
#include "web/adpane.h"

#include <QApplication>
#include <QUrl>

#include <cstdio>

int main(int argc, char *argv[])
{
    qex::test::ChosenWords words;
    QString adPage;
    const QByteArray adPageOption("--ad-page=");
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument.startsWith(adPageOption)) {
            adPage = QString::fromUtf8(argument.mid(adPageOption.size()));
            const QUrl url(adPage);
            if (url.scheme() != u"http" || url.host() != u"127.0.0.1") {
                std::fprintf(stderr, "game_driver: %s is not a page on http://127.0.0.1\n", argv[i]);
                return 2;
            }
            continue;
        }
        bool ok = false;
        const int number = argument.toInt(&ok);
        if (!ok || number < 1 || number > qex::words::kCount) {
            std::fprintf(stderr, "game_driver: %s is not an entry number (1 to %d)\n", argv[i],
                         qex::words::kCount);
            return 2;
        }
        words.add(number);
    }

    QApplication app(argc, argv);
    qex::describeApplication();
    qex::Services services;
    services.words = &words;
    services.adBrowser = !adPage.isEmpty();
    const auto program = qex::startUp(std::move(services));
    // The pane's view is made after the first paint and loads the last address asked for, so
    // the site's own ad page is never requested.
    if (!adPage.isEmpty())
        program->mainWindow().adPane()->navigate(adPage);
    return QApplication::exec();
}
