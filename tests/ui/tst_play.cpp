// Playing rounds through the real widgets: letters, whole words, the end of a round and the
// result dialogs. Keys go to whichever control has the focus, as a player's would.
#include "support/widgets.h"

#include <QClipboard>
#include <QSignalSpy>

using namespace qex;
using namespace qex::test;

namespace {

enum Word { Armada = 1761, Antarctic = 39, Lax = 766, MilkyWay = 3500, MatterOfFact = 3453, Ashen = 71 };

// A play script: "a" plays a letter through the letter box and Enter; "=word" types a whole
// word into the word box and presses Enter there; "=" alone presses Enter on the word box.
void play(ProgramFixture &f, const QStringList &steps)
{
    for (const QString &step : steps) {
        if (step.startsWith(u'=')) {
            control<QLineEdit>(&f.main(), "txtGuessWord")->clear();
            f.typeInto("txtGuessWord", step.mid(1));
            f.press(QStringLiteral("\n"));
        } else {
            f.typeInto("txtNextLetter", step);
            f.press(QStringLiteral("\n"));
        }
    }
}

} // namespace

class TestPlay : public QObject
{
    Q_OBJECT

private slots:
    void letterPlays_data()
    {
        QTest::addColumn<int>("word");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("wrong");
        QTest::addColumn<int>("stages");

        QTest::newRow("every occurrence revealed") << int(Armada) << QStringList{"a"} << "a__a_a" << "" << 0;
        QTest::newRow("shown as typed, capital") << int(Armada) << QStringList{"A"} << "A__A_A" << "" << 0;
        QTest::newRow("capital in the word, lower typed") << int(Antarctic) << QStringList{"a"} << "a__a_____" << "" << 0;
        QTest::newRow("miss shows two strips") << int(Armada) << QStringList{"q"} << "______" << "q" << 2;
        QTest::newRow("repeat miss in other case costs nothing") << int(Armada) << QStringList{"q", "Q"} << "______" << "q" << 2;
        QTest::newRow("revealed letter again costs nothing") << int(Armada) << QStringList{"m", "m", "M"} << "__M___" << "" << 0;
        QTest::newRow("digit is a miss") << int(Armada) << QStringList{"7"} << "______" << "7" << 2;
        QTest::newRow("sign is a miss") << int(Armada) << QStringList{"-"} << "______" << "-" << 2;
        QTest::newRow("blank on a word is a miss") << int(Lax) << QStringList{" "} << "___" << " " << 2;
        QTest::newRow("blank matches the gap of a phrase") << int(MilkyWay) << QStringList{" "} << "_____ ___" << "" << 0;
        QTest::newRow("second blank filled by playing a blank") << int(MatterOfFact) << QStringList{" "} << "______ __ ____" << "" << 0;
        QTest::newRow("three misses then a wrong word")
            << int(Armada) << QStringList{"q", "z", "x", "=armadas"} << "______" << "qzx" << 8;
        QTest::newRow("same wrong word twice costs twice")
            << int(Armada) << QStringList{"=armado", "=armado"} << "______" << "" << 4;
        QTest::newRow("word with a trailing blank is wrong") << int(Armada) << QStringList{"=armada "} << "______" << "" << 2;
        QTest::newRow("phrase without its blank is wrong") << int(MilkyWay) << QStringList{"=milkyway"} << "_____ ___" << "" << 2;
        QTest::newRow("right-to-left letter is a miss") << int(Armada) << QStringList{QString(QChar(0x05D0))} << "______" << QString(QChar(0x05D0)) << 2;
        QTest::newRow("combining mark is a miss") << int(Armada) << QStringList{QString(QChar(0x0301))} << "______" << QString(QChar(0x0301)) << 2;
        // A full case mapping would turn the sharp s into SS and then refuse a later s.
        QTest::newRow("sharp s missed, then s found") << int(Ashen) << QStringList{QStringLiteral("\u00DF"), "s"} << "_s___" << QStringLiteral("\u00DF") << 2;
        QTest::newRow("ligature missed, then f and i still count")
            << int(Armada) << QStringList{QStringLiteral("\uFB01"), "f", "i"} << "______" << QStringLiteral("\uFB01fi") << 6;
    }

    void letterPlays()
    {
        QFETCH(int, word);
        QFETCH(QStringList, steps);
        QFETCH(QString, pattern);
        QFETCH(QString, wrong);
        QFETCH(int, stages);
        ProgramFixture f(word);
        play(f, steps);
        QCOMPARE(boardPattern(&f.main()), pattern);
        QCOMPARE(boxText(&f.main(), "txtWrongLetters"), wrong);
        QCOMPARE(stagesShown(&f.main()), stages);
        QCOMPARE(int(f.state().WrongStage), stages);
        for (int i = 0; i < stages; ++i)
            QVERIFY(!control(&f.main(), indexed("Image1", i))->isHidden());
        QVERIFY(f.dialogsShown.isEmpty());
    }

    void typedLetterLandsAndFocusMovesToTheButton()
    {
        ProgramFixture f(Armada);
        f.typeInto("txtNextLetter", QStringLiteral("r"));
        QCOMPARE(boxText(&f.main(), "txtNextLetter"), QStringLiteral("r"));
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("Command1"));
        f.press(QStringLiteral("\n"));
        QCOMPARE(boardPattern(&f.main()), QStringLiteral("_r____"));
        QVERIFY(boxText(&f.main(), "txtNextLetter").isEmpty());
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("txtNextLetter"));
    }

    void enterInTheLetterBoxOnlyMovesTheFocus()
    {
        ProgramFixture f(Armada);
        control<QLineEdit>(&f.main(), "txtNextLetter")->setText(QStringLiteral("a"));
        control(&f.main(), "txtNextLetter")->setFocus();
        f.press(QStringLiteral("\n"));
        QCOMPARE(boardPattern(&f.main()), QStringLiteral("______"));
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("Command1"));
        f.press(QStringLiteral("\n"));
        QCOMPARE(boardPattern(&f.main()), QStringLiteral("a__a_a"));
    }

    void clickingGoPlaysTheLetter()
    {
        ProgramFixture f(Armada);
        control<QLineEdit>(&f.main(), "txtNextLetter")->setText(QStringLiteral("d"));
        QTest::mouseClick(control(&f.main(), "Command1"), Qt::LeftButton);
        QCOMPARE(boardPattern(&f.main()), QStringLiteral("____d_"));
        control<QLineEdit>(&f.main(), "txtGuessWord")->setText(QStringLiteral("ARMADA"));
        QTest::mouseClick(control(&f.main(), "Command2"), Qt::LeftButton);
        QCOMPARE(f.dialogsShown, QStringList{"frmYouWin"});
    }

    void emptyLetterBoxChangesNothing()
    {
        ProgramFixture f(Armada);
        QTest::mouseClick(control(&f.main(), "Command1"), Qt::LeftButton);
        control(&f.main(), "Command1")->setFocus();
        f.press(QStringLiteral("\n"));
        QCOMPARE(boardPattern(&f.main()), QStringLiteral("______"));
        QCOMPARE(stagesShown(&f.main()), 0);
        QVERIFY(boxText(&f.main(), "txtWrongLetters").isEmpty());
    }

    void lettersCompleteTheWord()
    {
        ProgramFixture f(Lax);
        play(f, {"l", "a"});
        QVERIFY(f.dialogsShown.isEmpty());
        QString word, wins;
        f.answer = [&](QDialog &d) { word = caption(&d, "lblCorrectWord"); wins = caption(&d, "lblWinsInARow"); };
        play(f, {"x"});
        QCOMPARE(f.dialogsShown, QStringList{"frmYouWin"});
        QCOMPARE(word, QStringLiteral("lax"));
        QCOMPARE(wins, QStringLiteral("1"));
        QCOMPARE(caption(&f.main(), "lblScore"), QStringLiteral("1"));
        QCOMPARE(boardPattern(&f.main()), QString());
        QCOMPARE(stagesShown(&f.main()), 0);
        QVERIFY(f.state().CurrentWord.isEmpty());
        QCOMPARE(f.state().LastWord, QStringLiteral("lax"));
    }

    void phraseNeedsItsSecondBlankPlayed()
    {
        ProgramFixture f(MatterOfFact);
        play(f, {"m", "a", "t", "e", "r", "o", "f", "c"});
        QCOMPARE(boardPattern(&f.main()), QStringLiteral("matter of_fact"));
        QVERIFY(f.dialogsShown.isEmpty());
        play(f, {" "});
        QCOMPARE(f.dialogsShown, QStringList{"frmYouWin"});
    }

    void wordGuesses_data()
    {
        QTest::addColumn<int>("word");
        QTest::addColumn<QString>("guess");
        QTest::addColumn<QString>("shown");
        QTest::newRow("upper case") << int(Armada) << "ARMADA" << "armada";
        QTest::newRow("mixed case") << int(Armada) << "Armada" << "armada";
        QTest::newRow("phrase in lower case shows as stored") << int(MilkyWay) << "milky way" << "Milky Way";
    }

    void wordGuesses()
    {
        QFETCH(int, word);
        QFETCH(QString, guess);
        QFETCH(QString, shown);
        ProgramFixture f(word);
        QString dialogWord, wins;
        f.answer = [&](QDialog &d) { dialogWord = caption(&d, "lblCorrectWord"); wins = caption(&d, "lblWinsInARow"); };
        play(f, {"=" + guess});
        QCOMPARE(f.dialogsShown, QStringList{"frmYouWin"});
        QCOMPARE(dialogWord, shown);
        QCOMPARE(wins, QStringLiteral("1"));
        QVERIFY(boxText(&f.main(), "txtGuessWord").isEmpty());
    }

    void wrongWordAtStageFourteenLoses()
    {
        ProgramFixture f(Armada);
        play(f, {"q", "w", "e", "t", "y", "u", "i"});
        QCOMPARE(int(f.state().WrongStage), 14);
        QVERIFY(f.dialogsShown.isEmpty());
        play(f, {"=armado"});
        QCOMPARE(f.dialogsShown, QStringList{"frmYouLose"});
        QCOMPARE(stagesShown(&f.main()), 16);
        QCOMPARE(boardPattern(&f.main()), QString());
        QCOMPARE(boxText(&f.main(), "txtWrongLetters"), QStringLiteral("qwetyui"));
    }

    void eightMissesOfMixedKindsLose()
    {
        ProgramFixture f(Armada);
        QString word, finalScore;
        f.answer = [&](QDialog &d) { word = caption(&d, "lblCorrectWord"); finalScore = caption(&d, "lblWinsInARow"); };
        play(f, {"q", "=armado", "z", "Q", "=armado", "x", "1", "=x"});
        QVERIFY(f.dialogsShown.isEmpty());
        play(f, {"v"});
        QCOMPARE(f.dialogsShown, QStringList{"frmYouLose"});
        QCOMPARE(word, QStringLiteral("armada"));
        QCOMPARE(finalScore, QStringLiteral("0"));
        QCOMPARE(boxText(&f.main(), "txtWrongLetters"), QStringLiteral("qzx1v"));
        QCOMPARE(stagesShown(&f.main()), 16);
    }

    void rightGuessWithEveryCellHiddenWinsAtOnce()
    {
        ProgramFixture f(Armada);
        play(f, {"=armada"});
        QCOMPARE(f.state().Score, Integer(1));
        QCOMPARE(caption(&f.main(), "lblScore"), QStringLiteral("1"));
    }

    // Win, win, loss: the score label reads 1, 2 and then 0; the lose dialog shows 2.
    void scoresAcrossWinWinLoss()
    {
        ProgramFixture f(Armada);
        QStringList shown;
        f.answer = [&](QDialog &d) {
            shown << caption(&d, "lblWinsInARow");
            QTest::mouseClick(control(&d, "Command1"), Qt::LeftButton); // New Word
        };
        f.nextWord(Lax);
        play(f, {"=armada"});
        QCOMPARE(caption(&f.main(), "lblScore"), QStringLiteral("1"));
        f.nextWord(Armada);
        play(f, {"l", "a", "x"});
        QCOMPARE(caption(&f.main(), "lblScore"), QStringLiteral("2"));
        f.nextWord(Lax);
        play(f, {"q", "w", "e", "t", "y", "u", "i", "o"});
        QCOMPARE(caption(&f.main(), "lblScore"), QStringLiteral("0"));
        QCOMPARE(shown, (QStringList{"1", "2", "2"}));
        QCOMPARE(f.state().CurrentWord, QStringLiteral("lax"));
    }

    void winAtTheTopOfTheRangeKeepsIt()
    {
        ProgramFixture f(Armada);
        f.state().Score = 32767;
        play(f, {"=armada"});
        QCOMPARE(f.state().Score, Integer(32767));
        QCOMPARE(caption(&f.main(), "lblScore"), QStringLiteral("32767"));
    }

    void dialogEndings_data()
    {
        QTest::addColumn<bool>("lose");
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("score");
        QTest::addColumn<bool>("roundInPlay");
        for (const bool lose : {false, true}) {
            const char *kind = lose ? "lose" : "win";
            const int score = lose ? 0 : 4;
            QTest::addRow("%s, New Word", kind) << lose << "Command1" << score << true;
            QTest::addRow("%s, Close", kind) << lose << "Command3" << score << false;
            QTest::addRow("%s, close box", kind) << lose << "close" << score << false;
            QTest::addRow("%s, Escape", kind) << lose << "escape" << score << false;
        }
    }

    void dialogEndings()
    {
        QFETCH(bool, lose);
        QFETCH(QString, how);
        QFETCH(int, score);
        QFETCH(bool, roundInPlay);
        ProgramFixture f(Armada);
        f.state().Score = 3;
        f.answer = [&](QDialog &d) {
            leaveDialog(d, how);
            QVERIFY(!d.isVisible());
        };
        f.nextWord(MilkyWay);
        play(f, lose ? QStringList{"=b", "=b", "=b", "=b", "=b", "=b", "=b", "=b"} : QStringList{"=armada"});
        QCOMPARE(f.dialogsShown, QStringList{lose ? "frmYouLose" : "frmYouWin"});
        QCOMPARE(int(f.state().Score), score);
        QCOMPARE(caption(&f.main(), "lblScore"), QString::number(score));
        QCOMPARE(!f.state().CurrentWord.isEmpty(), roundInPlay);
        if (roundInPlay) {
            QCOMPARE(boardPattern(&f.main()), QStringLiteral("_____ ___"));
            QCOMPARE(stagesShown(&f.main()), 0);
            QVERIFY(boxText(&f.main(), "txtWrongLetters").isEmpty());
        } else {
            QCOMPARE(stagesShown(&f.main()), lose ? 16 : 0);
        }
    }

    // Between rounds letters and words do nothing, and a typed letter is discarded.
    void nothingHappensBetweenRounds()
    {
        ProgramFixture f(Armada);
        f.answer = [](QDialog &d) { QTest::mouseClick(control(&d, "Command3"), Qt::LeftButton); };
        play(f, {"q", "=armada"});
        const QString wrong = boxText(&f.main(), "txtWrongLetters");
        QCOMPARE(wrong, QStringLiteral("q"));
        play(f, {"a", "z", "=armada", "=zzz", "="});
        QCOMPARE(f.dialogsShown.size(), 1);
        QCOMPARE(boardPattern(&f.main()), QString());
        QCOMPARE(stagesShown(&f.main()), 0);
        QCOMPARE(int(f.state().WrongStage), 0);
        QCOMPARE(boxText(&f.main(), "txtWrongLetters"), wrong);
        QVERIFY(boxText(&f.main(), "txtNextLetter").isEmpty());
        QCOMPARE(f.state().Score, Integer(1));
        f.nextWord(Lax);
        trigger(&f.main(), "menuGetNewWord");
        QCOMPARE(boardPattern(&f.main()), QStringLiteral("___"));
    }

    void loseDialogShowsTheStreakItEnds()
    {
        ProgramFixture f(Armada);
        QStringList shown;
        f.answer = [&](QDialog &d) {
            shown << d.objectName() + u':' + caption(&d, "lblWinsInARow");
            d.close();
        };
        const QStringList eightMisses{"=b", "=b", "=b", "=b", "=b", "=b", "=b", "=b"};
        f.nextWord(Armada);
        play(f, eightMisses);
        trigger(&f.main(), "menuGetNewWord");
        f.nextWord(Armada);
        play(f, {"=armada"});
        trigger(&f.main(), "menuGetNewWord");
        play(f, {"=armada"});
        f.nextWord(Armada);
        trigger(&f.main(), "menuGetNewWord");
        play(f, eightMisses);
        QCOMPARE(shown, (QStringList{"frmYouLose:0", "frmYouWin:1", "frmYouWin:2", "frmYouLose:2"}));
        QCOMPARE(f.state().Score, Integer(0));
    }

    void dialogsAreBuiltAfreshEachTime()
    {
        ProgramFixture f(Armada);
        QList<QDialog *> seen;
        f.answer = [&](QDialog &d) {
            QCOMPARE(d.parentWidget(), &f.main());
            seen << &d;
            QTest::mouseClick(control(&d, "Command1"), Qt::LeftButton);
        };
        f.nextWord(Armada);
        play(f, {"=armada"});
        play(f, {"=armada"});
        QCOMPARE(seen.size(), 2);
        QCOMPARE(f.main().findChildren<QDialog *>().size(), 0);
    }
};

QTEST_MAIN(TestPlay)
#include "tst_play.moc"
