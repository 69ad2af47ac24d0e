/*
 * Answers the help and version options, builds the application, starts the program and runs the
 * event loop.
 */
#include "ui/application.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    qex::answerCommandLine(argc, argv);
    QApplication app(argc, argv);
    qex::describeApplication();
    const auto program = qex::startUp();
    return QApplication::exec();
}
