// The main window after start-up and through its Game menu: the first round is laid and
// shown, Get New Word lays another without touching the streak, the last word or a guess
// being typed, and Exit or closing the window ends the program.
#include "support/programfixture.h"

#include <QTimer>

using namespace qex;
using namespace qex::test;

// Drives the main window through a ProgramFixture started on a known word. At start-up that round
// shows with a zero score and empty boxes, and the Game menu's Get New Word lays the word queued
// with nextWord. Exit or closing the window makes QCoreApplication::exec return 0. Each test
// builds its own fixture, so rounds, score and focus start fresh.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void startUpShowsTheFirstRound()
    {
        ProgramFixture f(Acrimonious);
        QWidget &main = f.main();
        QCOMPARE(main.objectName(), QStringLiteral("frmMain"));
        QCOMPARE(main.windowTitle(), QStringLiteral("QEX Hangman"));
        QVERIFY(main.isVisible());
        QCOMPARE(caption(&main, "lblScore"), QStringLiteral("0"));
        QCOMPARE(caption(&main, "LblDef"), QStringLiteral("   Full of bitterness"));
        // Eleven underscores, one per letter of acrimonious.
        QCOMPARE(boardPattern(&main), QStringLiteral("___________"));
        QCOMPARE(stripsShown(&main), 0);
        QVERIFY(boxText(&main, "txtWrongLetters").isEmpty());
        QVERIFY(boxText(&main, "txtGuessWord").isEmpty());
        QVERIFY(boxText(&main, "txtNextLetter").isEmpty());
        QCOMPARE(focusName(), QStringLiteral("txtNextLetter"));
        QCOMPARE(f.game().word(), QStringLiteral("acrimonious"));
        QCOMPARE(f.game().score(), 0);
        QVERIFY(f.game().lastWord().isEmpty());
    }

    void getNewWordLaysAnotherRound()
    {
        ProgramFixture f(Acrimonious);
        f.play({"a", "q"});
        f.nextWord(MilkyWay);
        trigger(&f.main(), "menuGetNewWord");
        QCOMPARE(f.game().word(), QStringLiteral("Milky Way"));
        // The space in Milky Way shows on the board, so only letters are hidden.
        QCOMPARE(boardPattern(&f.main()), QStringLiteral("_____ ___"));
        QCOMPARE(caption(&f.main(), "LblDef"), QStringLiteral("   The galaxy"));
        QCOMPARE(stripsShown(&f.main()), 0);
        QVERIFY(boxText(&f.main(), "txtWrongLetters").isEmpty());
        QVERIFY(f.dialogsShown.isEmpty());
    }

    void getNewWordMidRoundKeepsScoreLastWordAndTheGuess()
    {
        ProgramFixture f(Armada);
        // Three wins set score and lastWord. The two later word changes, with a guess typed
        // between them, must leave all three untouched.
        f.winRounds(3);
        f.nextWord(Lax);
        trigger(&f.main(), "menuGetNewWord");
        f.typeInto("txtGuessWord", QStringLiteral("lux"));
        f.nextWord(Acrimonious);
        trigger(&f.main(), "menuGetNewWord");
        QCOMPARE(f.game().score(), 3);
        QCOMPARE(caption(&f.main(), "lblScore"), QStringLiteral("3"));
        QCOMPARE(f.game().lastWord(), QStringLiteral("armada"));
        QCOMPARE(boxText(&f.main(), "txtGuessWord"), QStringLiteral("lux"));
        QCOMPARE(f.game().word(), QStringLiteral("acrimonious"));
        QCOMPARE(boardPattern(&f.main()), QStringLiteral("___________"));
    }

    void exitEndsTheEventLoop()
    {
        ProgramFixture f(Acrimonious);
        // Queued with zero delay, so the menu is triggered from inside exec after the loop has
        // started.
        QTimer::singleShot(0, &f.main(), [&] { trigger(&f.main(), "menuExit"); });
        // A watchdog turns a missing exit into a distinct exit code instead of a hang.
        QTimer::singleShot(5000, [] { QCoreApplication::exit(99); });
        QCOMPARE(QCoreApplication::exec(), 0);
    }

    void closingTheMainWindowEndsTheProgram()
    {
        ProgramFixture f(Acrimonious);
        // Checked first, because closing the last window ends exec only when this is set.
        QVERIFY(QApplication::quitOnLastWindowClosed());
        QTimer::singleShot(0, &f.main(), [&] { f.main().close(); });
        QTimer::singleShot(5000, [] { QCoreApplication::exit(99); });
        QCOMPARE(QCoreApplication::exec(), 0);
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
