#include "ui/application.h"

#include "ui/art.h"
#include "ui/mainwindow.h"
#include "web/adpane.h"

#include <QApplication>
#include <QCommandLineParser>

namespace qex {

Program::Program(Services services)
    : m_game(services.words ? *services.words : m_randomWords)
{
    DialogRunner runDialog = services.runDialog ? std::move(services.runDialog) : execDialogRunner();
    m_mainWindow = std::make_unique<MainWindow>(m_game, m_urls, std::move(runDialog));
    m_mainWindow->adPane()->setBrowserEnabled(services.adBrowser);
}

Program::~Program() = default;

namespace {

void nameApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("qex-hangman"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QEX_VERSION));
}

} // namespace

void answerCommandLine(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    nameApplication();
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Hangman for advanced English vocabulary: find the word from its definition."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.parse(QCoreApplication::arguments());
    if (parser.isSet(help))
        parser.showHelp(0);
    if (parser.isSet(version))
        parser.showVersion();
}

void describeApplication()
{
    nameApplication();
    // The Wayland app id; on X11 the desktop entry names the window's class (StartupWMClass).
    QGuiApplication::setDesktopFileName(QStringLiteral("example.qexhangman.QexHangman"));
    // Every window, the result dialogs too, shows the desktop entry's picture.
    QGuiApplication::setWindowIcon(art::applicationIcon());
}

std::unique_ptr<Program> startUp(Services services)
{
    auto program = std::make_unique<Program>(std::move(services));
    program->game().newRound();
    program->mainWindow().showAd();
    program->mainWindow().show();
    program->mainWindow().focusLetterBox();
    return program;
}

} // namespace qex
