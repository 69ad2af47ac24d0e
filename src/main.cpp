#include "ui/program.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QEX Hangman"));
    const auto program = qex::startUp();
    return QApplication::exec();
}
