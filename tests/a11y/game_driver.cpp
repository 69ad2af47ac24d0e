// The game as players run it, for the accessibility test: the same application description
// and start-up as src/main.cpp, but with the words chosen on the command line (entry numbers
// of the built-in list, laid in order) and the ad pane's browser kept off, so that nothing
// leaves the machine. Dialogs run with their real exec(), so the bus sees them as it would.
//   game_driver 766 3500 1761
#include "support/chosenwords.h"
#include "ui/application.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    qex::test::ChosenWords words;
    for (int i = 1; i < argc; ++i) {
        bool ok = false;
        const int number = QByteArray(argv[i]).toInt(&ok);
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
    services.adBrowser = false;
    const auto program = qex::startUp(std::move(services));
    return QApplication::exec();
}
