// The main window after start-up and its Game menu, read through the widgets by name.
#include "support/widgets.h"

#include <QMenuBar>
#include <QTimer>

using namespace qex;
using namespace qex::test;

class TestFrmMain : public QObject
{
    Q_OBJECT

private slots:
    void startUpShowsTheFirstRound()
    {
        ProgramFixture f(1);
        QWidget &main = f.main();
        QCOMPARE(main.windowTitle(), QStringLiteral("QEX Hangman"));
        QVERIFY(main.isVisible());
        QCOMPARE(caption(&main, "lblScore"), QStringLiteral("0"));
        QCOMPARE(caption(&main, "LblDef"), QStringLiteral("   Full of bitterness"));
        QCOMPARE(boardPattern(&main), QStringLiteral("___________"));
        QCOMPARE(stagesShown(&main), 0);
        QVERIFY(boxText(&main, "txtWrongLetters").isEmpty());
        QVERIFY(boxText(&main, "txtGuessWord").isEmpty());
        QVERIFY(boxText(&main, "txtNextLetter").isEmpty());
        QCOMPARE(f.state().CurrentWord, QStringLiteral("acrimonious"));
        QCOMPARE(f.state().Score, Integer(0));
    }

    void getNewWordLaysAnotherRound()
    {
        ProgramFixture f(1);
        f.nextWord(3500);
        trigger(&f.main(), "menuGetNewWord");
        QCOMPARE(f.state().CurrentWord, QStringLiteral("Milky Way"));
        QCOMPARE(boardPattern(&f.main()), QStringLiteral("_____ ___"));
        QCOMPARE(caption(&f.main(), "LblDef"), QStringLiteral("   The galaxy"));
    }

    void getNewWordMidRoundKeepsScoreLastWordAndTheGuess()
    {
        ProgramFixture f(766); // lax
        f.state().Score = 3;
        f.state().LastWord = QStringLiteral("armada");
        control<QLineEdit>(&f.main(), "txtGuessWord")->setText(QStringLiteral("lux"));
        f.nextWord(1);
        trigger(&f.main(), "menuGetNewWord");
        QCOMPARE(f.state().Score, Integer(3));
        QCOMPARE(f.state().LastWord, QStringLiteral("armada"));
        QCOMPARE(boxText(&f.main(), "txtGuessWord"), QStringLiteral("lux"));
        QCOMPARE(f.state().CurrentWord, QStringLiteral("acrimonious"));
    }

    void exitEndsTheEventLoop()
    {
        ProgramFixture f(1);
        QTimer::singleShot(0, &f.main(), [&] { trigger(&f.main(), "menuExit"); });
        // A watchdog turns a missing exit into a distinct exit code instead of a hang.
        QTimer::singleShot(5000, [] { QCoreApplication::exit(99); });
        QCOMPARE(QCoreApplication::exec(), 0);
    }

    void closingTheMainWindowEndsTheProgram()
    {
        ProgramFixture f(1);
        QVERIFY(QApplication::quitOnLastWindowClosed());
        QTimer::singleShot(0, &f.main(), [&] { f.main().close(); });
        QTimer::singleShot(5000, [] { QCoreApplication::exit(99); });
        QCOMPARE(QCoreApplication::exec(), 0);
    }
};

QTEST_MAIN(TestFrmMain)
#include "tst_frmmain.moc"
