#include "ui/application.h"

#include "ui/art.h"
#include "ui/mainwindow.h"
#include "web/adpane.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <utility>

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

// Runs its work once a window's first frame is out: after the paint that the window's first
// exposure starts. A window that is not exposed soon (started minimised, say) gets the work
// all the same, a little later.
class AfterFirstFrame : public QObject
{
public:
    static constexpr int kLatestMs = 1000;

    // Owned by the widget, whose native window may be made again before it is ever exposed.
    AfterFirstFrame(QWidget *window, QWindow *surface, std::function<void()> work)
        : QObject(window), m_work(std::move(work))
    {
        surface->installEventFilter(this);
        QTimer::singleShot(kLatestMs, this, &AfterFirstFrame::run);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The widgets paint while the exposure is handled; what is posted here runs after.
        if (event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, &AfterFirstFrame::run);
        }
        return false;
    }

private:
    void run()
    {
        if (m_work)
            std::exchange(m_work, {})();
        deleteLater();
    }

    std::function<void()> m_work;
};

// The application's icon, for every window. Decoding its six sizes and handing them to the
// window system is a good part of start-up and nothing the first frame draws, so it waits
// for that frame: the window system has the icon a few milliseconds after the window.
void giveIconAfterFirstFrame(QWidget *window)
{
    QWindow *surface = window->windowHandle();
    const auto give = [] { QGuiApplication::setWindowIcon(art::applicationIcon()); };
    if (surface)
        new AfterFirstFrame(window, surface, give);
    else
        give();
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
    // Every window, the result dialogs too, shows the desktop entry's picture: given by
    // startUp() once the main window is on screen.
}

std::unique_ptr<Program> startUp(Services services)
{
    auto program = std::make_unique<Program>(std::move(services));
    program->game().newRound();
    program->mainWindow().showAd();
    program->mainWindow().show();
    program->mainWindow().focusLetterBox();
    giveIconAfterFirstFrame(&program->mainWindow());
    return program;
}

} // namespace qex
