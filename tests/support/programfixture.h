#pragma once

#include "support/boardreader.h"
#include "support/chosenwords.h"
#include "support/player.h"
#include "support/urlcatcher.h"
#include "ui/application.h"
#include "ui/mainwindow.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <functional>
#include <memory>

namespace qex::test {

// The whole program as players run it, with chosen words, addresses caught instead of opened,
// the ad pane's browser left out, and each dialog answered by the test from inside its modal
// loop. A dialog the answer leaves open is closed as by its close box.
struct ProgramFixture {
    UrlCatcher urls;
    ChosenWords words;
    std::function<void(QDialog &)> answer;
    QStringList dialogsShown;
    std::unique_ptr<Program> program;
    // Every page the program asked for, and the objectName of the window it was opened for,
    // noted when asked: a dialog owner is gone by the time a test looks.
    QStringList pagesOpened;
    QStringList pageOwners;

    explicit ProgramFixture(int firstEntry = Armada)
    {
        words.add(firstEntry);
        start();
    }
    explicit ProgramFixture(const QString &firstWord)
    {
        words.add(firstWord);
        start();
    }

    MainWindow &main() { return program->mainWindow(); }
    Game &game() { return program->game(); }
    void nextWord(int number) { words.add(number); }
    void nextWord(const QString &word) { words.add(word); }

    // Without a window manager nothing activates windows by itself; a player's click would.
    void activate() { QApplication::setActiveWindow(&main()); }

    void typeInto(const char *box, const QString &text) { test::typeInto(&main(), box, text); }

    // Wins the round in play and more, straight through the game, until the streak has grown
    // by count, then lays the next word: the quick way to a score for a test that plays on
    // through the window. New words come from the queue, then the last one again.
    void winRounds(int count)
    {
        for (int i = 0; i < count; ++i) {
            if (!game().isRoundInPlay())
                game().newRound();
            game().guessWord(game().word());
        }
        game().newRound();
    }

    // A play script: "a" types a letter and presses Enter (now on Go); "=word" clears the word
    // box, types the word there and presses Enter; "=" alone presses Enter in the word box.
    void play(const QStringList &steps)
    {
        for (const QString &step : steps) {
            if (step.startsWith(u'=')) {
                control<QLineEdit>(&main(), QStringLiteral("txtGuessWord"))->clear();
                typeInto("txtGuessWord", step.mid(1));
            } else {
                typeInto("txtNextLetter", step);
            }
            press(QStringLiteral("\n"));
        }
    }

private:
    void start()
    {
        Services services;
        services.words = &words;
        services.adBrowser = false;
        services.runDialog = [this](QDialog &dialog) {
            dialogsShown << dialog.objectName();
            QTimer::singleShot(0, &dialog, [this, &dialog] {
                QApplication::setActiveWindow(&dialog);
                if (answer)
                    answer(dialog);
                if (dialog.isVisible())
                    dialog.reject();
            });
            return dialog.exec();
        };
        program = startUp(std::move(services));
        QObject::connect(&program->urlOpener(), &UrlOpener::opened, &program->urlOpener(),
                         [this](const QString &address, QWidget *owner) {
                             pagesOpened << address;
                             pageOwners << (owner ? owner->objectName() : QStringLiteral("(none)"));
                         });
        activate();
        main().focusLetterBox();
    }
};

} // namespace qex::test
