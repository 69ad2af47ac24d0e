// What a player who listens hears: the board as a spoken pattern, the missed letters with the
// misses left, and one announcement per play, per new word, shown afresh on the status line
// (a notification). What the screen reader makes of it is tested in tests/a11y with Orca.
#include "game/game.h"
#include "support/chosenwords.h"
#include "ui/announcer.h"
#include "ui/spokenboard.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace qex;
using namespace qex::test;

namespace {
// Counts the times a widget is shown.
class ShowCounter : public QObject
{
public:
    // The counter writes through the caller's int without owning it, so that int must outlive the
    // counter; in the test below both are locals and the int is declared first.
    ShowCounter(QWidget *w, int *count) : m_count(count) { w->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            ++*m_count;
        // Returning false lets every event, the Show included, go on to the label, so counting
        // changes nothing about what the label does.
        return false;
    }

private:
    int *m_count;
};
} // namespace

// Each data-driven test reads its rows with QFETCH by column name, so the names and types in a
// _data function must match the ones fetched.
class TestSpokenBoard : public QObject
{
    Q_OBJECT

private slots:
    void whatIsHeard_data()
    {
        QTest::addColumn<QString>("word");
        // Plays run in order after newRound; a play without '=' plays only its first character, so
        // " " plays a space.
        QTest::addColumn<QStringList>("plays"); // "=word" guesses a word
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("missed");
        QTest::addColumn<QString>("announced");

        // The pattern gives each position, then the length as spoken::length says it; a new word
        // is announced as "New word", that length and the word's hint.
        QTest::newRow("a new word") << "armada" << QStringList{} << "blank, blank, blank, blank, blank, blank; 6 letters"
                                    << "None; 8 misses left" << "New word, 6 letters: A word of the test";
        QTest::newRow("a new phrase is counted in words") << "Milky Way" << QStringList{}
            << "blank, blank, blank, blank, blank, space, blank, blank, blank; 2 words, 5 and 3 letters"
            << "None; 8 misses left" << "New word, 2 words, 5 and 3 letters: A word of the test";
        // The second play is the same letter in another case: the pattern keeps the case first
        // played, and the repeat costs no miss, so 8 are still left.
        QTest::newRow("a letter found before") << "armada" << QStringList{"a", "A"} << "A, blank, blank, A, blank, A; 6 letters"
                                               << "None; 8 misses left" << "A: already found, 8 misses left";
        QTest::newRow("the blank of a phrase shows already")
            << "Milky Way" << QStringList{" "} << "blank, blank, blank, blank, blank, space, blank, blank, blank; 2 words, 5 and 3 letters"
            << "None; 8 misses left" << "space: already found, 8 misses left";
        // Once the word is complete, pattern and missed letters no longer describe it but say no
        // word is in play; "1 found" counts only the x.
        QTest::newRow("the last letter wins") << "lax" << QStringList{"l", "a", "x"} << "No word in play"
                                              << "None; no word in play" << "x: 1 found, the word is complete: you win";
        QTest::newRow("a letter found three times")
            << "armada" << QStringList{"a"} << "a, blank, blank, a, blank, a; 6 letters" << "None; 8 misses left" << "a: 3 found";
        QTest::newRow("letters as typed") << "armada" << QStringList{"M"} << "blank, blank, M, blank, blank, blank; 6 letters"
                                          << "None; 8 misses left" << "M: 1 found";
        QTest::newRow("a miss") << "armada" << QStringList{"q"} << "blank, blank, blank, blank, blank, blank; 6 letters"
                                << "q; 7 misses left" << "q: not in the word, 7 misses left";
        // q and z take the misses from 8 to 6; Q counts as the q already tried, so the count stays
        // at 6 and the missed list holds q once.
        QTest::newRow("a repeated miss costs nothing")
            << "armada" << QStringList{"q", "z", "Q"} << "blank, blank, blank, blank, blank, blank; 6 letters"
            << "q, z; 6 misses left" << "Q: already tried, 6 misses left";
        QTest::newRow("the gap of a phrase is a space")
            << "Milky Way" << QStringList{"y"} << "blank, blank, blank, blank, y, space, blank, blank, y; 2 words, 5 and 3 letters"
            << "None; 8 misses left" << "y: 2 found";
        QTest::newRow("a blank played is a space") << "lax" << QStringList{" "} << "blank, blank, blank; 3 letters"
                                                   << "space; 7 misses left" << "space: not in the word, 7 misses left";
        QTest::newRow("a wrong word") << "lax" << QStringList{"b", "=lux"} << "blank, blank, blank; 3 letters"
                                      << "b; 6 misses left" << "lux: wrong word, 6 misses left";
        // Eight different misses, b to i, take the count from 8 to 0 and end the round; the next
        // row stops at seven and the one miss left is said in the singular.
        QTest::newRow("the last miss") << "lax" << QStringList{"b", "c", "d", "e", "f", "g", "h", "i"} << "No word in play"
                                       << "b, c, d, e, f, g, h, i; no word in play" << "i: not in the word, no misses left: the round is lost";
        QTest::newRow("one miss left") << "lax" << QStringList{"b", "c", "d", "e", "f", "g", "h"}
                                       << "blank, blank, blank; 3 letters" << "b, c, d, e, f, g, h; 1 miss left"
                                       << "h: not in the word, 1 miss left";
        QTest::newRow("a right word") << "lax" << QStringList{"=LAX"} << "No word in play" << "None; no word in play"
                                      << "LAX: right, you win";
        // After a won round, a play is announced only with spoken::noWordInPlay, whatever it
        // holds.
        QTest::newRow("a letter between rounds says how to start one")
            << "lax" << QStringList{"=lax", "q"} << "No word in play" << "None; no word in play" << spoken::noWordInPlay();
        QTest::newRow("a word between rounds says how to start one")
            << "lax" << QStringList{"=lax", "=zz"} << "No word in play" << "None; no word in play" << spoken::noWordInPlay();
        QTest::newRow("a wrong word that loses") << "lax" << QStringList{"b", "c", "d", "e", "f", "g", "h", "=lux"}
                                                 << "No word in play" << "b, c, d, e, f, g, h; no word in play"
                                                 << "lux: wrong word, no misses left: the round is lost";
        // "=" guesses an empty word; the announcement expected is still the one for q and the
        // misses stay at 7, so the empty guess adds nothing.
        QTest::newRow("an empty guess says nothing") << "lax" << QStringList{"q", "="} << "blank, blank, blank; 3 letters"
                                                     << "q; 7 misses left" << "q: not in the word, 7 misses left";
    }

    void whatIsHeard()
    {
        QFETCH(QString, word);
        QFETCH(QStringList, plays);
        QFETCH(QString, pattern);
        QFETCH(QString, missed);
        QFETCH(QString, announced);
        ChosenWords words;
        words.add(word);
        Game game(words);
        QWidget window; // never shown: nothing to wait for
        // The window owns the label; the announcer, declared after the window, is destroyed before
        // it and so before the label it writes to.
        auto *status = new QLabel(&window);
        Announcer announcer(game, status);
        // The spy is made before newRound so that it records the new-word announcement as well.
        QSignalSpy heard(&announcer, &Announcer::announced);
        game.newRound();
        for (const QString &play : plays) {
            // Each play is shown on its own, once the event that caused it is over.
            QCoreApplication::processEvents();
            // mid(1) of "=" is an empty string, which the last data row plays.
            if (play.startsWith(u'='))
                game.guessWord(play.mid(1));
            else
                game.playLetter(play.front());
        }
        QCOMPARE(spoken::pattern(game), pattern);
        QCOMPARE(spoken::missedLetters(game), missed);
        // Announcements reach the label only once the event loop runs, hence the retrying compare;
        // by the time it passes, the plain compares below hold too.
        QTRY_COMPARE(status->text(), announced);
        QCOMPARE(announcer.lastAnnouncement(), announced);
        // The spy holds one entry per announcement of the row; only the last one is checked.
        QCOMPARE(heard.constLast().at(0).toString(), announced);
        // isHidden rather than isVisible, because the window is never shown and its children never
        // count as visible.
        QVERIFY(!status->isHidden());
    }

    void lengthsAsALearnerCountsThem_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("said");
        QTest::newRow("a word") << "armada" << "6 letters";
        QTest::newRow("two words") << "Milky Way" << "2 words, 5 and 3 letters";
        // With three words, the lengths are joined with commas and "and" before the last.
        QTest::newRow("three words") << "matter of fact" << "3 words, 6, 2 and 4 letters";
    }

    void lengthsAsALearnerCountsThem()
    {
        QFETCH(QString, word);
        QFETCH(QString, said);
        QCOMPARE(spoken::length(word), said);
    }

    void boxesAndButtonsSayWhatTheyHold_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QString>("button");
        // With nothing typed, the button keeps its label alone.
        QTest::newRow("nothing") << "" << "Empty" << "Play letter";
        QTest::newRow("a letter") << "q" << "Holds q" << "Play letter q";
        QTest::newRow("a blank") << " " << "Holds space" << "Play letter space";
        // Text in the box is read as it stands, even when it is a whole word, and the button's
        // label gets the same text appended.
        QTest::newRow("a word") << "armado" << "Holds armado" << "Play letter armado";
    }

    void boxesAndButtonsSayWhatTheyHold()
    {
        QFETCH(QString, typed);
        QFETCH(QString, panel);
        QFETCH(QString, button);
        QCOMPARE(spoken::boxHolds(typed), panel);
        QCOMPARE(spoken::playButton(QStringLiteral("Play letter"), typed), button);
    }

    // A result dialog reads the end of the round itself: what the last play said is dropped.
    void aPendingAnnouncementCanBeDropped()
    {
        ChosenWords words;
        words.add(QStringLiteral("lax"));
        Game game(words);
        QWidget window;
        auto *status = new QLabel(&window);
        Announcer announcer(game, status);
        QSignalSpy heard(&announcer, &Announcer::announced);
        game.newRound();
        // The new-word announcement arrives later, so the test waits for it before the winning
        // guess.
        QTRY_COMPARE(heard.size(), 1);
        game.guessWord(QStringLiteral("lax"));
        // Discarding right after the winning guess, before the event loop runs, drops its
        // announcement; the 50 ms wait gives it the chance to arrive, and the count stays at 1.
        announcer.discardPending();
        QTest::qWait(50);
        QCOMPARE(heard.size(), 1);
        // An announcement made directly is still delivered afterwards, and the label shows "Round
        // over. " followed by the no-word text.
        announcer.announce(spoken::roundOver());
        QTRY_COMPARE(heard.size(), 2);
        QCOMPARE(status->text(), QStringLiteral("Round over. ") + spoken::noWordInPlay());
    }

    // Two plays that say the same must both be heard: the status line is shown afresh for
    // each, and a screen reader speaks a notification as it is shown. (That Orca speaks it
    // once each time is tested in tests/a11y.)
    void theSameWordsTwiceAreShownTwice()
    {
        ChosenWords words;
        words.add(QStringLiteral("armada"));
        Game game(words);
        QWidget window;
        auto *status = new QLabel(&window);
        Announcer announcer(game, status);
        // The window is shown and exposed so that the label gets real Show events; in a hidden
        // window it would get none.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        game.newRound();
        // The spy comes after newRound but still sees its announcement, which is pending until the
        // event loop runs.
        QSignalSpy heard(&announcer, &Announcer::announced);
        QTRY_COMPARE(heard.size(), 1);
        int shown = 0;
        // The counter is installed after the first announcement, so only the two plays' showings
        // count.
        ShowCounter counter(status, &shown);
        for (int i = 0; i < 2; ++i) {
            game.playLetter(u'q');
            // Each announcement is awaited before the next play so that the two are delivered one
            // by one.
            QTRY_COMPARE(heard.size(), 2 + i);
        }
        QCOMPARE(heard.at(1).at(0).toString(), QStringLiteral("q: not in the word, 7 misses left"));
        QCOMPARE(heard.at(2).at(0).toString(), QStringLiteral("q: already tried, 7 misses left"));
        // Two announcements, two Show events: the label is hidden and shown again for each.
        QCOMPARE(shown, 2);
        QVERIFY(status->isVisible());
    }

    void theScoreIsReadWithItsName()
    {
        ChosenWords words;
        words.add(QStringLiteral("lax"));
        Game game(words);
        // The score is 0 before any round and 1 after a single word guessed right.
        QCOMPARE(spoken::score(game), QStringLiteral("Score: 0"));
        game.newRound();
        game.guessWord(QStringLiteral("lax"));
        QCOMPARE(spoken::score(game), QStringLiteral("Score: 1"));
    }
};

// With QtWidgets included, QTEST_MAIN builds a QApplication, which the labels and windows here
// need.
QTEST_MAIN(TestSpokenBoard)
#include "tst_spokenboard.moc"
