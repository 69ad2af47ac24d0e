// The rules of a round, played on the game itself: laying a word, letters revealed as typed
// in every cell where they occur, misses and repeated misses, whole-word guesses, the two
// ways a round ends, and the streak. Boards are written as patterns: "a__a_a" is armada
// after an a, "_____ ___" is Milky Way with its gap.
#include "game/game.h"
#include "support/chosenwords.h"
#include "support/gamepattern.h"
#include "support/invariants.h"

#include <QSignalSpy>
#include <QTest>

using namespace qex;
using namespace qex::test;

// Registers RoundEnd with the meta-type system, so that QTest::addColumn<RoundEnd> compiles and
// QVariant::value<RoundEnd>() can read the enum back out of the arguments that QSignalSpy records
// for roundEnded.
Q_DECLARE_METATYPE(qex::RoundEnd)

namespace {

// Holds one round and everything the checks need around it. Members are built in declaration
// order, so words must stay above game, which is initialised from it. context records what the
// test itself has seen, so that checkGame can compare it with the game's own state.
struct Round {
    ChosenWords words;
    Game game{words};
    RoundContext context;

    // Adds the single word first and then starts the round, so the new round is laid with exactly
    // this word.
    explicit Round(const QString &word)
    {
        words.add(word);
        game.newRound();
    }
    // Same as the string constructor, but takes a number, as with the Acrimonious and MilkyWay
    // constants, so the word and its stored definition come from ChosenWords.
    explicit Round(int number)
    {
        words.add(number);
        game.newRound();
    }

    // "a" plays a letter, "=word" guesses a word ("=" alone, an empty guess).
    PlayOutcome play(const QString &step)
    {
        // "=armado" becomes guessWord("armado") and "=" alone becomes guessWord(""); any other
        // step plays only its first character, so "ab" would play just "a".
        const PlayOutcome outcome = step.startsWith(u'=') ? game.guessWord(step.mid(1)) : game.playLetter(step.front());
        // Counts wrong guesses here because the game does not hand this count back; checkGame uses
        // it to account for the strips that no missed letter explains.
        if (outcome.effect == PlayOutcome::Effect::WrongWord)
            ++context.wrongWordGuesses;
        // Once a round ends, it keeps how it ended and the misses left on show. The wrong-guess
        // count goes back to zero because the next round starts with no strips.
        if (outcome.end != RoundEnd::None) {
            context.ended = outcome.end;
            context.missedAtEnd = game.missedLetters();
            context.wrongWordGuesses = 0;
        }
        return outcome;
    }
    // Plays the steps in order and drops each outcome; tests that need an outcome call the
    // single-step overload.
    void play(const QStringList &steps)
    {
        for (const QString &step : steps)
            play(step);
    }
};

using Effect = PlayOutcome::Effect;

} // namespace

class TestGame : public QObject
{
    Q_OBJECT

private slots:
    // A board has sixteen cells. Only the first blank of a phrase is laid as a gap; later blanks
    // are hidden cells like letters. For "matter of fact" that gives 6 cells, a gap, then 7 cells:
    // "______ _______".
    void aNewWordIsLaidAsEmptyUnderlinedCells_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("pattern");
        QTest::newRow("three letters") << "lax" << "___";
        QTest::newRow("fifteen letters") << "procrastination" << QString(15, u'_');
        QTest::newRow("only the first blank of a phrase is a gap") << "matter of fact" << "______ _______";
        QTest::newRow("phrase with capitals") << "Milky Way" << "_____ ___";
        QTest::newRow("sixteen fill the board") << "abcdefghijklmnop" << QString(16, u'_');
        // The seventeenth letter gets no cell, yet word() below still returns all seventeen
        // letters.
        QTest::newRow("past sixteen only the board is laid") << "abcdefghijklmnopq" << QString(16, u'_');
    }

    void aNewWordIsLaidAsEmptyUnderlinedCells()
    {
        QFETCH(QString, word);
        QFETCH(QString, pattern);
        Round r(word);
        QCOMPARE(gamePattern(r.game), pattern);
        QCOMPARE(r.game.word(), word);
        QVERIFY(r.game.isRoundInPlay());
        QCOMPARE(r.game.stripsShown(), 0);
        // A fresh round starts with the full allowance, which later plays use up at one miss for
        // every two strips.
        QCOMPARE(r.game.missesLeft(), Game::kMissesToLose);
        QVERIFY(r.game.missedLetters().isEmpty());
    }

    // The stored definition has a leading blank of its own; the board adds two.
    void theDefinitionIsShownAfterThreeBlanks()
    {
        Round r(Acrimonious);
        // Three blanks in all: the stored definition's own leading blank plus the two the board
        // adds.
        QCOMPARE(r.game.definition(), QStringLiteral("   Full of bitterness"));
        QCOMPARE(r.game.word(), QStringLiteral("acrimonious"));
    }

    // Each row plays the steps on a fresh round and then states the board pattern, the missed
    // letters in the order kept, and the strips shown. Each miss and each wrong word costs two
    // strips.
    void letterPlays_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QStringList>("plays");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("missed");
        QTest::addColumn<int>("strips");

        QTest::newRow("every occurrence revealed") << "armada" << QStringList{"a"} << "a__a_a" << "" << 0;
        QTest::newRow("shown as typed, capital") << "armada" << QStringList{"A"} << "A__A_A" << "" << 0;
        QTest::newRow("capital in the word, lower typed") << "Antarctic" << QStringList{"a"} << "a__a_____" << "" << 0;
        QTest::newRow("a miss shows two strips") << "armada" << QStringList{"q"} << "______" << "q" << 2;
        // Misses are matched without case: Q after q is AlreadyMissed, and the list keeps only the
        // first form typed.
        QTest::newRow("a repeated miss in the other case costs nothing")
            << "armada" << QStringList{"q", "Q"} << "______" << "q" << 2;
        // A letter already revealed costs nothing, but the cells take the case typed last, so m,
        // m, M shows "__M___".
        QTest::newRow("a revealed letter again costs nothing, shown as typed last")
            << "armada" << QStringList{"m", "m", "M"} << "__M___" << "" << 0;
        QTest::newRow("misses are kept in the order played") << "armada" << QStringList{"q", "z", "x"} << "______" << "qzx" << 6;
        QTest::newRow("a digit is a miss") << "armada" << QStringList{"7"} << "______" << "7" << 2;
        QTest::newRow("a sign is a miss") << "armada" << QStringList{"-"} << "______" << "-" << 2;
        // A blank is a letter like any other: it is a miss on a single word, on a phrase it finds
        // the gap, and in "matter of fact" it also reveals the hidden second blank.
        QTest::newRow("a blank on a word is a miss") << "lax" << QStringList{" "} << "___" << " " << 2;
        QTest::newRow("a blank on a phrase matches its gap") << "Milky Way" << QStringList{" "} << "_____ ___" << "" << 0;
        QTest::newRow("a blank fills the second blank of a phrase")
            << "matter of fact" << QStringList{" "} << "______ __ ____" << "" << 0;
        // Eight strips are three letter misses (six) plus the wrong word (two). The wrong word
        // adds no entry to missedLetters.
        QTest::newRow("three misses then a wrong word") << "armada" << QStringList{"q", "z", "x", "=armadas"} << "______" << "qzx" << 8;
        // Unlike a letter, a wrong word repeated is charged again: two guesses make four strips.
        QTest::newRow("the same wrong word twice costs twice") << "armada" << QStringList{"=armado", "=armado"} << "______" << "" << 4;
        QTest::newRow("a trailing blank makes a word wrong") << "armada" << QStringList{"=armada "} << "______" << "" << 2;
        QTest::newRow("a phrase without its blank is wrong") << "Milky Way" << QStringList{"=milkyway"} << "_____ ___" << "" << 2;
        QTest::newRow("an empty guess is ignored") << "armada" << QStringList{"="} << "______" << "" << 0;
        // A full case mapping would turn the sharp s into SS and then refuse a later s.
        QTest::newRow("sharp s missed, then s found") << "ashen" << QStringList{QStringLiteral("\u00DF"), "s"} << "_s___" << QStringLiteral("\u00DF") << 2;
        // The ligature is a single character and is not split into f and i, so all three plays
        // miss, which makes six strips.
        QTest::newRow("a ligature is missed, f and i still count")
            << "armada" << QStringList{QStringLiteral("\uFB01"), "f", "i"} << "______" << QStringLiteral("\uFB01fi") << 6;
        // The q sits only in the seventeenth letter, which has no cell, so it counts as a miss.
        QTest::newRow("a letter only past the board is a miss")
            << "abcdefghijklmnopq" << QStringList{"q"} << QString(16, u'_') << "q" << 2;
    }

    void letterPlays()
    {
        QFETCH(QString, word);
        QFETCH(QStringList, plays);
        QFETCH(QString, pattern);
        QFETCH(QString, missed);
        QFETCH(int, strips);
        Round r(word);
        r.play(plays);
        QCOMPARE(gamePattern(r.game), pattern);
        QCOMPARE(r.game.missedLetters(), missed);
        QCOMPARE(r.game.stripsShown(), strips);
        // Strips and misses left must agree. After three misses and a wrong word, for example,
        // eight strips leave kMissesToLose minus four.
        QCOMPARE(r.game.missesLeft(), Game::kMissesToLose - strips / 2);
        QVERIFY(r.game.isRoundInPlay());
        // An empty string from checkGame means every rule it checks held.
        QCOMPARE(checkGame(r.game, r.context), QString());
    }

    // Each row runs the plays in "before" and then one more play, and checks only that last play's
    // effect, cells revealed and ending. The effect is stored as an int because the column holds a
    // plain int.
    void whatAPlayDid_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("play");
        QTest::addColumn<int>("effect");
        QTest::addColumn<int>("revealed");
        QTest::addColumn<RoundEnd>("end");
        QTest::newRow("three cells found") << "armada" << QStringList{} << "a" << int(Effect::Revealed) << 3 << RoundEnd::None;
        QTest::newRow("a new miss") << "armada" << QStringList{} << "q" << int(Effect::Missed) << 0 << RoundEnd::None;
        QTest::newRow("already missed") << "armada" << QStringList{"q"} << "Q" << int(Effect::AlreadyMissed) << 0 << RoundEnd::None;
        // The x fills the last empty cell of lax, so it reveals one cell and wins in the same
        // play.
        QTest::newRow("the last letter wins") << "lax" << QStringList{"l", "a"} << "x" << int(Effect::Revealed) << 1 << RoundEnd::Won;
        // Seven misses do not end the round; the eighth does.
        QTest::newRow("the eighth miss loses")
            << "lax" << QStringList{"b", "c", "d", "e", "f", "g", "h"} << "i" << int(Effect::Missed) << 0 << RoundEnd::Lost;
        QTest::newRow("a right word") << "armada" << QStringList{} << "=Armada" << int(Effect::RightWord) << 0 << RoundEnd::Won;
        QTest::newRow("a wrong word") << "armada" << QStringList{} << "=armadas" << int(Effect::WrongWord) << 0 << RoundEnd::None;
        // Seven misses make fourteen strips, and the wrong word's two more end the round, so a
        // word guess can lose as well.
        QTest::newRow("a wrong word with fourteen strips loses")
            << "armada" << QStringList{"q", "w", "e", "t", "y", "u", "i"} << "=armado" << int(Effect::WrongWord) << 0 << RoundEnd::Lost;
        // The winning guess in "before" ends the round, and until newRound is called every play
        // comes back Ignored.
        QTest::newRow("between rounds a letter is ignored")
            << "lax" << QStringList{"=lax"} << "l" << int(Effect::Ignored) << 0 << RoundEnd::None;
        QTest::newRow("between rounds a word is ignored")
            << "lax" << QStringList{"=lax"} << "=lax" << int(Effect::Ignored) << 0 << RoundEnd::None;
    }

    void whatAPlayDid()
    {
        QFETCH(QString, word);
        QFETCH(QStringList, before);
        QFETCH(QString, play);
        QFETCH(int, effect);
        QFETCH(int, revealed);
        QFETCH(RoundEnd, end);
        Round r(word);
        r.play(before);
        // The spy is attached only after the "before" plays, so it counts only the signal from the
        // play under test.
        QSignalSpy ended(&r.game, &Game::roundEnded);
        const PlayOutcome outcome = r.play(play);
        QCOMPARE(int(outcome.effect), effect);
        QCOMPARE(outcome.revealedCells, revealed);
        QCOMPARE(outcome.end, end);
        QCOMPARE(ended.size(), end == RoundEnd::None ? 0 : 1);
        if (end != RoundEnd::None) {
            QCOMPARE(ended.at(0).at(0).value<RoundEnd>(), end);
            // roundEnded carries the ending first and the stored word second.
            QCOMPARE(ended.at(0).at(1).toString(), word);
        }
        QCOMPARE(checkGame(r.game, r.context), QString());
    }

    // Letters complete a word only when every cell is filled: a phrase waits for its second
    // blank, even with every letter shown.
    void aPhraseIsWonOnlyWithItsSecondBlank()
    {
        Round r(QStringLiteral("matter of fact"));
        r.play({"m", "a", "t", "e", "r", "o", "f", "c"});
        // Every letter is shown, but the second blank is still a hidden cell, so the round stays
        // in play until a blank fills it.
        QCOMPARE(gamePattern(r.game), QStringLiteral("matter of_fact"));
        QVERIFY(r.game.isRoundInPlay());
        QCOMPARE(r.play(QStringLiteral(" ")).end, RoundEnd::Won);
    }

    void aWinClearsTheBoardAndTheFigure()
    {
        Round r(QStringLiteral("lax"));
        // The miss before the win shows that a win takes the strips away but leaves the missed
        // letters listed.
        r.play({"q", "l", "a", "x"});
        QVERIFY(!r.game.isRoundInPlay());
        QCOMPARE(gamePattern(r.game), QString());
        QCOMPARE(r.game.stripsShown(), 0);
        QCOMPARE(r.game.missedLetters(), QStringLiteral("q"));
        QCOMPARE(r.game.lastWord(), QStringLiteral("lax"));
        QCOMPARE(r.game.score(), 1);
        // No round is in play, so no misses are left, although the definition of the word just won
        // is still shown.
        QCOMPARE(r.game.missesLeft(), 0);
        QCOMPARE(r.game.definition(), QStringLiteral("   A word of the test"));
        QCOMPARE(checkGame(r.game, r.context), QString());
    }

    void aLossLeavesTheWholeFigure()
    {
        Round r(QStringLiteral("Milky Way"));
        // Tracing the strips: q 2, =x 4, z 6, Q repeats a miss and costs nothing, =x 8, b 10, 1
        // 12, =x 14, v 16, which loses. missedLetters keeps only the five new letter misses.
        r.play({"q", "=x", "z", "Q", "=x", "b", "1", "=x", "v"});
        QVERIFY(!r.game.isRoundInPlay());
        QCOMPARE(gamePattern(r.game), QString());
        QCOMPARE(r.game.stripsShown(), Game::kStrips);
        QCOMPARE(r.game.missedLetters(), QStringLiteral("qzb1v"));
        QCOMPARE(r.game.lastWord(), QStringLiteral("Milky Way"));
        QCOMPARE(r.game.score(), 0);
        QCOMPARE(checkGame(r.game, r.context), QString());
    }

    // A word guessed right counts as stored, whatever the case typed.
    void theLastWordIsTheWordAsStored()
    {
        // The guess typed in lower case still matches the stored "Milky Way".
        Round r(MilkyWay);
        r.play(QStringLiteral("=milky way"));
        QCOMPARE(r.game.lastWord(), QStringLiteral("Milky Way"));
    }

    void aNewWordMidRoundKeepsScoreAndLastWord()
    {
        Round r(QStringLiteral("lax"));
        // The win sets the score to 1 and the last word to lax.
        r.play(QStringLiteral("=lax"));
        r.words.add(QStringLiteral("armada"));
        // The armada round is left unfinished, so it neither changes the score nor becomes the
        // last word.
        r.game.newRound();
        r.play({"q", "a"});
        r.words.add(QStringLiteral("Sol"));
        r.game.newRound();
        // The third round starts from a clean board with no strips and no misses, and still keeps
        // the earlier score and last word.
        QCOMPARE(gamePattern(r.game), QStringLiteral("___"));
        QCOMPARE(r.game.stripsShown(), 0);
        QVERIFY(r.game.missedLetters().isEmpty());
        QCOMPARE(r.game.score(), 1);
        QCOMPARE(r.game.lastWord(), QStringLiteral("lax"));
    }

    void theStreakCountsWinsAndEndsWhenReset()
    {
        Round r(QStringLiteral("lax"));
        QSignalSpy changed(&r.game, &Game::changed);
        for (int i = 1; i <= 3; ++i) {
            // The guess in capitals still wins. The following newRound lays lax again, because the
            // list holds only that word.
            r.play(QStringLiteral("=LAX"));
            QCOMPARE(r.game.score(), i);
            r.game.newRound();
        }
        // Eight misses lose the round, yet the score stays at 3: losing alone does not end the
        // streak here.
        r.play({"b", "c", "d", "e", "f", "g", "h", "i"});
        QCOMPARE(r.game.score(), 3);
        changed.clear();
        // resetStreak zeroes the score and emits changed once.
        r.game.resetStreak();
        QCOMPARE(r.game.score(), 0);
        QCOMPARE(changed.size(), 1);
        // Resetting a score that is already zero emits nothing.
        r.game.resetStreak();
        QCOMPARE(changed.size(), 1);
    }

    void aStreakStopsAtTheTopOfItsRange()
    {
        Round r(QStringLiteral("lax"));
        // Two wins past the maximum leave the score at kMaxScore rather than beyond it.
        for (int i = 0; i < Game::kMaxScore + 2; ++i) {
            r.play(QStringLiteral("=lax"));
            r.game.newRound();
        }
        QCOMPARE(r.game.score(), Game::kMaxScore);
    }

    // What a window follows: one change per play that changes something, a round started,
    // and every play reported, also one that did nothing.
    void signalsFollowThePlays()
    {
        Round r(QStringLiteral("armada"));
        QSignalSpy changed(&r.game, &Game::changed);
        QSignalSpy letters(&r.game, &Game::letterPlayed);
        QSignalSpy guesses(&r.game, &Game::wordGuessed);
        QSignalSpy started(&r.game, &Game::roundStarted);
        // Tracing the signals: a and q each change the game; Q is AlreadyMissed and "=" is an
        // empty guess, so neither changes it; the wrong guess does. That makes three changes,
        // three letters reported (a, q, Q) and two guesses ("" and armado).
        r.play({"a", "q", "Q", "=", "=armado"});
        QCOMPARE(changed.size(), 3);
        QCOMPARE(letters.size(), 3);
        QCOMPARE(letters.at(2).at(0).value<QChar>(), QChar(u'Q'));
        QCOMPARE(int(letters.at(2).at(1).value<PlayOutcome>().effect), int(Effect::AlreadyMissed));
        QCOMPARE(guesses.size(), 2);
        QCOMPARE(guesses.at(1).at(0).toString(), QStringLiteral("armado"));
        QCOMPARE(started.size(), 0);
        // Starting a round emits both roundStarted and one more change.
        r.game.newRound();
        QCOMPARE(started.size(), 1);
        QCOMPARE(changed.size(), 4);
    }
};

// The game needs no GUI, so a non-GUI application runs the slots.
QTEST_GUILESS_MAIN(TestGame)
#include "tst_game.moc"
