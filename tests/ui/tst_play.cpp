// Playing rounds through the real widgets: letters and whole words change the board, the
// missed letters and the figure as the rules say; a round ends in the right dialog, with
// the right word and streak; each way of leaving a dialog leaves the right score and round.
// Keys go to whichever control has the focus, as a player's would. Boards are patterns:
// "a__a_a" is armada after an a, "_____ ___" Milky Way with its gap.
#include "support/programfixture.h"

using namespace qex;
using namespace qex::test;

namespace {

// Eight guesses of the whole word "b", each wrong for the words these tests lay. A wrong word
// costs two strips, so the eight uncover 16 strips, which is the count a lost round leaves on the
// window.
const QStringList kEightWrongWords{"=b", "=b", "=b", "=b", "=b", "=b", "=b", "=b"};

} // namespace

// Each slot builds its own ProgramFixture, so no board, score or queued word carries from one test
// into the next.
class TestPlay : public QObject
{
    Q_OBJECT

private slots:
    // Each row names a word id, the steps to play, and then the expected board, missed-letters
    // text and strip count. A step that starts with "=" guesses the whole word after it; any other
    // step plays one letter.
    void lettersChangeTheBoardAsTheRulesSay_data()
    {
        QTest::addColumn<int>("word");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("missed");
        QTest::addColumn<int>("strips");

        QTest::newRow("every occurrence revealed") << int(Armada) << QStringList{"a"} << "a__a_a" << "" << 0;
        QTest::newRow("shown as typed, capital") << int(Armada) << QStringList{"A"} << "A__A_A" << "" << 0;
        QTest::newRow("capital in the word, lower typed") << int(Antarctic) << QStringList{"a"} << "a__a_____" << "" << 0;
        QTest::newRow("miss shows two strips") << int(Armada) << QStringList{"q"} << "______" << "q" << 2;
        // A letter already missed is matched without regard to case. "Q" after "q" adds nothing to
        // the missed box and no strips, so the total stays at 2.
        QTest::newRow("repeat miss in other case costs nothing") << int(Armada) << QStringList{"q", "Q"} << "______" << "q" << 2;
        // The board shows a revealed letter in the case of its latest play: m, m, M leaves M in
        // the cell and costs no strips.
        QTest::newRow("revealed letter again costs nothing") << int(Armada) << QStringList{"m", "m", "M"} << "__M___" << "" << 0;
        QTest::newRow("digit is a miss") << int(Armada) << QStringList{"7"} << "______" << "7" << 2;
        QTest::newRow("sign is a miss") << int(Armada) << QStringList{"-"} << "______" << "-" << 2;
        // A blank only matches where the word has a gap. Lax has none, so the blank is written to
        // the missed box like any other miss.
        QTest::newRow("blank on a word is a miss") << int(Lax) << QStringList{" "} << "___" << " " << 2;
        QTest::newRow("blank matches the gap of a phrase") << int(MilkyWay) << QStringList{" "} << "_____ ___" << "" << 0;
        // The first gap of the phrase shows from the start, while the second is hidden until a
        // blank is played; one blank opens it.
        QTest::newRow("second blank filled by playing a blank") << int(MatterOfFact) << QStringList{" "} << "______ __ ____" << "" << 0;
        // Three misses at 2 strips each make 6, and the wrong word adds 2 for 8. The wrong word is
        // not written to the missed box, so it reads only "qzx".
        QTest::newRow("three misses then a wrong word")
            << int(Armada) << QStringList{"q", "z", "x", "=armadas"} << "______" << "qzx" << 8;
        // Unlike a repeated letter, a repeated wrong word is charged again: 2 + 2 = 4 strips.
        QTest::newRow("same wrong word twice costs twice")
            << int(Armada) << QStringList{"=armado", "=armado"} << "______" << "" << 4;
        QTest::newRow("word with a trailing blank is wrong") << int(Armada) << QStringList{"=armada "} << "______" << "" << 2;
        QTest::newRow("phrase without its blank is wrong") << int(MilkyWay) << QStringList{"=milkyway"} << "_____ ___" << "" << 2;
        QTest::newRow("right-to-left letter is a miss") << int(Armada) << QStringList{QString(QChar(0x05D0))} << "______" << QString(QChar(0x05D0)) << 2;
        QTest::newRow("combining mark is a miss") << int(Armada) << QStringList{QString(QChar(0x0301))} << "______" << QString(QChar(0x0301)) << 2;
        // A full case mapping would turn the sharp s into SS and then refuse a later s.
        QTest::newRow("sharp s missed, then s found") << int(Ashen) << QStringList{QStringLiteral("\u00DF"), "s"} << "_s___" << QStringLiteral("\u00DF") << 2;
        // The ligature is not split into f and i. Armada has neither letter, so each counts as a
        // fresh miss: three misses at 2 strips each make 6.
        QTest::newRow("ligature missed, then f and i still count")
            << int(Armada) << QStringList{QStringLiteral("\uFB01"), "f", "i"} << "______" << QStringLiteral("\uFB01fi") << 6;
    }

    // Each step goes through the fixture's play, and the strip count is checked both on the window
    // and in the game.
    void lettersChangeTheBoardAsTheRulesSay()
    {
        QFETCH(int, word);
        QFETCH(QStringList, steps);
        QFETCH(QString, pattern);
        QFETCH(QString, missed);
        QFETCH(int, strips);
        ProgramFixture f(word);
        f.play(steps);
        QCOMPARE(boardPattern(&f.main()), pattern);
        QCOMPARE(boxText(&f.main(), "txtWrongLetters"), missed);
        QCOMPARE(stripsShown(&f.main()), strips);
        QCOMPARE(f.game().stripsShown(), strips);
        // The strips shown are the top ones, in order.
        for (int i = 0; i < Game::kStrips; ++i)
            QCOMPARE(shown(&f.main(), indexed("Image1", i)), i < strips);
        // None of these rows ends the round, so no result dialog may have been shown.
        QVERIFY(f.dialogsShown.isEmpty());
    }

    // Typing into the letter box leaves the letter there and hands the focus to Command1. Enter
    // then plays the letter, empties the box and sends the focus back to the box.
    void typedLetterLandsAndFocusMovesToTheButton()
    {
        ProgramFixture f(Armada);
        f.typeInto("txtNextLetter", QStringLiteral("r"));
        QCOMPARE(boxText(&f.main(), "txtNextLetter"), QStringLiteral("r"));
        QCOMPARE(focusName(), QStringLiteral("Command1"));
        // press sends the key to whichever control holds the focus, which at this point is
        // Command1.
        press(QStringLiteral("\n"));
        QCOMPARE(boardPattern(&f.main()), QStringLiteral("_r____"));
        QVERIFY(boxText(&f.main(), "txtNextLetter").isEmpty());
        QCOMPARE(focusName(), QStringLiteral("txtNextLetter"));
    }

    void enterInTheLetterBoxOnlyMovesTheFocus()
    {
        ProgramFixture f(Armada);
        f.typeInto("txtNextLetter", QStringLiteral("a"));
        // Back into the box, then Enter there: it only moves on to Go.
        f.typeInto("txtNextLetter", QStringLiteral("\n"));
        // Enter in the box did not play the letter: the board is unchanged and the "a" is still in
        // the box.
        QCOMPARE(boardPattern(&f.main()), QStringLiteral("______"));
        QCOMPARE(boxText(&f.main(), "txtNextLetter"), QStringLiteral("a"));
        QCOMPARE(focusName(), QStringLiteral("Command1"));
        press(QStringLiteral("\n"));
        QCOMPARE(boardPattern(&f.main()), QStringLiteral("a__a_a"));
    }

    // Command1 is the Go for the letter box and Command2 the Go for the word box. A click on
    // either plays what its box holds, and an upper-case whole word still wins.
    void clickingGoPlaysWhatIsInTheBox()
    {
        ProgramFixture f(Armada);
        f.typeInto("txtNextLetter", QStringLiteral("d"));
        QTest::mouseClick(control(&f.main(), "Command1"), Qt::LeftButton);
        QCOMPARE(boardPattern(&f.main()), QStringLiteral("____d_"));
        QVERIFY(boxText(&f.main(), "txtNextLetter").isEmpty());
        f.typeInto("txtGuessWord", QStringLiteral("ARMADA"));
        QTest::mouseClick(control(&f.main(), "Command2"), Qt::LeftButton);
        QCOMPARE(f.dialogsShown, QStringList{"frmYouWin"});
    }

    // Clicks on both Go buttons, Enter on Command2 and an empty "=" guess all meet empty boxes.
    // None of them may cost strips, write a miss or end the round.
    void emptyBoxesPlayNothing()
    {
        ProgramFixture f(Armada);
        QTest::mouseClick(control(&f.main(), "Command1"), Qt::LeftButton);
        QTest::mouseClick(control(&f.main(), "Command2"), Qt::LeftButton);
        // The click on Command2 with an empty box still leaves the focus on that button.
        QCOMPARE(focusName(), QStringLiteral("Command2"));
        press(QStringLiteral("\n"));
        f.play({"="});
        QCOMPARE(boardPattern(&f.main()), QStringLiteral("______"));
        QCOMPARE(stripsShown(&f.main()), 0);
        QVERIFY(boxText(&f.main(), "txtWrongLetters").isEmpty());
        QVERIFY(f.dialogsShown.isEmpty());
        QVERIFY(f.game().isRoundInPlay());
    }

    // Lax needs only l, a and x. The answer callback is set just before the play that ends the
    // round, so it reads the dialog's captions while the dialog is up.
    void lettersCompleteTheWord()
    {
        ProgramFixture f(Lax);
        f.play({"l", "a"});
        QVERIFY(f.dialogsShown.isEmpty());
        QString word, wins;
        f.answer = [&](QDialog &d) { word = caption(&d, "lblCorrectWord"); wins = caption(&d, "lblWinsInARow"); };
        f.play({"x"});
        QCOMPARE(f.dialogsShown, QStringList{"frmYouWin"});
        QCOMPARE(word, QStringLiteral("lax"));
        QCOMPARE(wins, QStringLiteral("1"));
        QCOMPARE(caption(&f.main(), "lblScore"), QStringLiteral("1"));
        // Between rounds the board shows no pattern at all.
        QCOMPARE(boardPattern(&f.main()), QString());
        QCOMPARE(stripsShown(&f.main()), 0);
        QVERIFY(!f.game().isRoundInPlay());
        QCOMPARE(f.game().lastWord(), QStringLiteral("lax"));
        // Once the window is active again, the next letter goes into the letter box.
        f.activate();
        QCOMPARE(focusName(), QStringLiteral("txtNextLetter"));
    }

    // Every letter of the phrase is played, yet the second gap still shows "_". The round goes on
    // until a blank is played.
    void phraseNeedsItsSecondBlankPlayed()
    {
        ProgramFixture f(MatterOfFact);
        f.play({"m", "a", "t", "e", "r", "o", "f", "c"});
        QCOMPARE(boardPattern(&f.main()), QStringLiteral("matter of_fact"));
        QVERIFY(f.dialogsShown.isEmpty());
        f.play({" "});
        QCOMPARE(f.dialogsShown, QStringList{"frmYouWin"});
    }

    // The guess is typed in the given case, and the dialog must show the word as stored, whatever
    // case was typed: "milky way" shows "Milky Way".
    void rightWordsWinInAnyCase_data()
    {
        QTest::addColumn<int>("word");
        QTest::addColumn<QString>("guess");
        QTest::addColumn<QString>("shown");
        QTest::newRow("upper case") << int(Armada) << "ARMADA" << "armada";
        QTest::newRow("mixed case") << int(Armada) << "Armada" << "armada";
        QTest::newRow("phrase in lower case shows as stored") << int(MilkyWay) << "milky way" << "Milky Way";
    }

    void rightWordsWinInAnyCase()
    {
        QFETCH(int, word);
        QFETCH(QString, guess);
        QFETCH(QString, shown);
        ProgramFixture f(word);
        QString dialogWord, wins;
        f.answer = [&](QDialog &d) { dialogWord = caption(&d, "lblCorrectWord"); wins = caption(&d, "lblWinsInARow"); };
        f.play({"=" + guess});
        QCOMPARE(f.dialogsShown, QStringList{"frmYouWin"});
        QCOMPARE(dialogWord, shown);
        QCOMPARE(wins, QStringLiteral("1"));
        // A winning guess also empties the word box.
        QVERIFY(boxText(&f.main(), "txtGuessWord").isEmpty());
    }

    // Seven misses at 2 strips each make 14. The wrong word adds 2 for 16, which loses. The missed
    // box keeps the seven letters, and both the board and the guess box are emptied.
    void wrongWordAtFourteenStripsLoses()
    {
        ProgramFixture f(Armada);
        f.play({"q", "w", "e", "t", "y", "u", "i"});
        QCOMPARE(f.game().stripsShown(), 14);
        QCOMPARE(stripsShown(&f.main()), 14);
        QVERIFY(f.dialogsShown.isEmpty());
        f.play({"=armado"});
        QCOMPARE(f.dialogsShown, QStringList{"frmYouLose"});
        QCOMPARE(stripsShown(&f.main()), 16);
        QCOMPARE(boardPattern(&f.main()), QString());
        QCOMPARE(boxText(&f.main(), "txtWrongLetters"), QStringLiteral("qwetyui"));
        QVERIFY(boxText(&f.main(), "txtGuessWord").isEmpty());
    }

    // Tracing the strips: q 2, armado 4, z 6, Q repeat 6, armado 8, x 10, 1 12, x as a word 14,
    // then v makes 16 and loses. The missed box holds only the letters that were not repeats, and
    // the streak shown is 0.
    void eightMissesOfMixedKindsLose()
    {
        ProgramFixture f(Armada);
        QString word, finalScore;
        f.answer = [&](QDialog &d) { word = caption(&d, "lblCorrectWord"); finalScore = caption(&d, "lblWinsInARow"); };
        f.play({"q", "=armado", "z", "Q", "=armado", "x", "1", "=x"});
        QVERIFY(f.dialogsShown.isEmpty());
        QCOMPARE(stripsShown(&f.main()), 14);
        f.play({"v"});
        QCOMPARE(f.dialogsShown, QStringList{"frmYouLose"});
        QCOMPARE(word, QStringLiteral("armada"));
        QCOMPARE(finalScore, QStringLiteral("0"));
        QCOMPARE(boxText(&f.main(), "txtWrongLetters"), QStringLiteral("qzx1v"));
        QCOMPARE(stripsShown(&f.main()), 16);
    }

    // A right whole-word guess wins with no letter played, scoring 1.
    void rightGuessWithEveryCellHiddenWinsAtOnce()
    {
        ProgramFixture f(Armada);
        f.play({"=armada"});
        QCOMPARE(f.dialogsShown, QStringList{"frmYouWin"});
        QCOMPARE(f.game().score(), 1);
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
        // Each answer clicks New Word, which lays the word queued by nextWord. Armada is won and
        // Lax is laid; Lax is won and Armada is laid; eight misses lose Armada, and Lax is laid,
        // which is why word() ends as lax.
        f.nextWord(Lax);
        f.play({"=armada"});
        QCOMPARE(caption(&f.main(), "lblScore"), QStringLiteral("1"));
        f.nextWord(Armada);
        f.play({"l", "a", "x"});
        QCOMPARE(caption(&f.main(), "lblScore"), QStringLiteral("2"));
        f.nextWord(Lax);
        f.play({"q", "w", "e", "t", "y", "u", "i", "o"});
        QCOMPARE(caption(&f.main(), "lblScore"), QStringLiteral("0"));
        QCOMPARE(shown, (QStringList{"1", "2", "2"}));
        QCOMPARE(f.game().word(), QStringLiteral("lax"));
    }

    // Game::kMaxScore - 1 wins put the label at 32766. The next win reaches 32767, and a further
    // win must leave the score there.
    void winAtTheTopOfTheRangeKeepsIt()
    {
        ProgramFixture f(Armada);
        f.winRounds(Game::kMaxScore - 1);
        QCOMPARE(caption(&f.main(), "lblScore"), QStringLiteral("32766"));
        QString wins;
        f.answer = [&](QDialog &d) { wins = caption(&d, "lblWinsInARow"); };
        f.play({"=armada"});
        QCOMPARE(wins, QStringLiteral("32767"));
        // The next round is laid straight on the game object rather than through a dialog button.
        f.game().newRound();
        f.play({"=armada"});
        QCOMPARE(wins, QStringLiteral("32767"));
        QCOMPARE(f.game().score(), 32767);
        QCOMPARE(caption(&f.main(), "lblScore"), QStringLiteral("32767"));
    }

    // Starting from three wins, a win leaves a score of 4 and a loss leaves 0. Only Command1 (New
    // Word) lays a new round; "close" and "escape" are ways of leaving that leaveDialog handles.
    void eachWayOfLeavingADialogLeavesTheRightRound_data()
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

    // MilkyWay is queued only for New Word. The round played here is still armada, lost by the
    // eight wrong words or won by one right one.
    void eachWayOfLeavingADialogLeavesTheRightRound()
    {
        QFETCH(bool, lose);
        QFETCH(QString, how);
        QFETCH(int, score);
        QFETCH(bool, roundInPlay);
        ProgramFixture f(Armada);
        f.winRounds(3);
        bool closed = false;
        f.answer = [&](QDialog &d) {
            leaveDialog(d, how);
            // closed records whether leaveDialog actually hid the dialog before control returns to
            // the game.
            closed = !d.isVisible();
        };
        f.nextWord(MilkyWay);
        f.play(lose ? kEightWrongWords : QStringList{"=armada"});
        QCOMPARE(f.dialogsShown, QStringList{lose ? "frmYouLose" : "frmYouWin"});
        QVERIFY(closed);
        QCOMPARE(f.game().score(), score);
        QCOMPARE(caption(&f.main(), "lblScore"), QString::number(score));
        QCOMPARE(f.game().isRoundInPlay(), roundInPlay);
        if (roundInPlay) {
            QCOMPARE(boardPattern(&f.main()), QStringLiteral("_____ ___"));
            QCOMPARE(caption(&f.main(), "LblDef"), QStringLiteral("   The galaxy"));
            QCOMPARE(stripsShown(&f.main()), 0);
            QVERIFY(boxText(&f.main(), "txtWrongLetters").isEmpty());
        } else {
            // Without a new round the board is blank, but a lost round keeps its 16 strips
            // showing.
            QCOMPARE(boardPattern(&f.main()), QString());
            QCOMPARE(stripsShown(&f.main()), lose ? 16 : 0);
        }
    }

    // Between rounds letters and words do nothing, and a typed letter is discarded.
    void nothingHappensBetweenRounds()
    {
        ProgramFixture f(Armada);
        // Close leaves no round in play, so every play that follows falls between rounds.
        f.answer = [](QDialog &d) { QTest::mouseClick(control(&d, "Command3"), Qt::LeftButton); };
        f.play({"q", "=armada"});
        const QString missed = boxText(&f.main(), "txtWrongLetters");
        QCOMPARE(missed, QStringLiteral("q"));
        // Letters, right and wrong words and an empty guess all arrive with no round in play.
        f.play({"a", "z", "=armada", "=zzz", "="});
        QCOMPARE(f.dialogsShown.size(), 1);
        QCOMPARE(boardPattern(&f.main()), QString());
        QCOMPARE(stripsShown(&f.main()), 0);
        QCOMPARE(f.game().stripsShown(), 0);
        // The misses of the finished round stay in the box until a new round is laid.
        QCOMPARE(boxText(&f.main(), "txtWrongLetters"), missed);
        QVERIFY(boxText(&f.main(), "txtNextLetter").isEmpty());
        QCOMPARE(f.game().score(), 1);
        f.nextWord(Lax);
        // Get New Word lays the queued Lax and clears the missed letters left from the round
        // before.
        trigger(&f.main(), "menuGetNewWord");
        QCOMPARE(boardPattern(&f.main()), QStringLiteral("___"));
        QVERIFY(boxText(&f.main(), "txtWrongLetters").isEmpty());
    }

    // Each dialog is closed rather than left with New Word, so every new round comes from the menu
    // after a nextWord queue. The lose dialog must show the streak of 2 it ends, while the score
    // then reads 0.
    void loseDialogShowsTheStreakItEnds()
    {
        ProgramFixture f(Armada);
        QStringList shown;
        f.answer = [&](QDialog &d) {
            shown << d.objectName() + u':' + caption(&d, "lblWinsInARow");
            d.close();
        };
        f.nextWord(Armada);
        f.play(kEightWrongWords);
        trigger(&f.main(), "menuGetNewWord");
        f.nextWord(Armada);
        f.play({"=armada"});
        trigger(&f.main(), "menuGetNewWord");
        f.play({"=armada"});
        f.nextWord(Armada);
        trigger(&f.main(), "menuGetNewWord");
        f.play(kEightWrongWords);
        QCOMPARE(shown, (QStringList{"frmYouLose:0", "frmYouWin:1", "frmYouWin:2", "frmYouLose:2"}));
        QCOMPARE(f.game().score(), 0);
        QCOMPARE(caption(&f.main(), "lblScore"), QStringLiteral("0"));
    }

    // Each answer checks that the dialog is a modal child of the main window, then clicks New Word
    // so the queued Armada is laid for the second win. Once both are left, no dialog may remain
    // among the main window's children.
    void dialogsAreBuiltAfreshEachTime()
    {
        ProgramFixture f(Armada);
        QList<QDialog *> seen;
        f.answer = [&](QDialog &d) {
            QCOMPARE(d.parentWidget(), &f.main());
            QVERIFY(d.isModal());
            seen << &d;
            QTest::mouseClick(control(&d, "Command1"), Qt::LeftButton);
        };
        f.nextWord(Armada);
        f.play({"=armada"});
        f.play({"=armada"});
        QCOMPARE(seen.size(), 2);
        QCOMPARE(f.main().findChildren<QDialog *>().size(), 0);
    }
};

// QTEST_MAIN creates the application and runs every private slot. The moc include supplies the
// meta-object for this Q_OBJECT class, which is defined in the .cpp file.
QTEST_MAIN(TestPlay)
#include "tst_play.moc"
