#pragma once

#include "game/game.h"
#include "game/wordsource.h"
#include "ui/modal.h"
#include "web/urlopener.h"

#include <memory>

namespace qex {

class MainWindow;

// The seams a test can replace; the program runs with the defaults.
struct Services {
    WordSource *words = nullptr; // null: random picks from the built-in list
    DialogRunner runDialog;      // empty: QDialog::exec()
    bool adBrowser = true;       // tests keep the ad pane's browser from starting
};

// Everything that lives for the whole run: the game, the main window and what they use.
class Program
{
public:
    explicit Program(Services services = {});
    ~Program();

    Game &game() { return m_game; }
    MainWindow &mainWindow() { return *m_mainWindow; }
    UrlOpener &urlOpener() { return m_urls; }

private:
    RandomWordSource m_randomWords;
    Game m_game;
    UrlOpener m_urls;
    std::unique_ptr<MainWindow> m_mainWindow;
};

// Answers --help and --version, and exits, before any window system is needed. Other options
// (Qt's own, such as -platform) are left to QApplication.
void answerCommandLine(int argc, char *argv[]);

// Names the application for the desktop: the window is tied to its desktop entry.
void describeApplication();

// Lays the first word, points the ad pane at the ad page and shows the main window with the
// letter box ready for typing. Once the window's first frame is out, every window gets the
// application's icon.
std::unique_ptr<Program> startUp(Services services = {});

} // namespace qex
