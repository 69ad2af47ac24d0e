// What a player who listens hears: the board as a spoken pattern, the missed letters with the
// misses left, and one announcement per play, per new word, on the status line, mirrored on
// the letter box that takes the focus back after a letter. The bus itself is tested in
// tests/a11y with a real client.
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

class TestSpokenBoard : public QObject
{
    Q_OBJECT

private slots:
    void whatIsHeard_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QStringList>("plays"); // "=word" guesses a word
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("missed");
        QTest::addColumn<QString>("announced");

        QTest::newRow("a new word") << "armada" << QStringList{} << "blank, blank, blank, blank, blank, blank; 6 letters"
                                    << "None; 8 misses left" << "New word, 6 letters: A word of the test";
        QTest::newRow("a letter found three times")
            << "armada" << QStringList{"a"} << "a, blank, blank, a, blank, a; 6 letters" << "None; 8 misses left" << "a: 3 found";
        QTest::newRow("letters as typed") << "armada" << QStringList{"M"} << "blank, blank, M, blank, blank, blank; 6 letters"
                                          << "None; 8 misses left" << "M: 1 found";
        QTest::newRow("a miss") << "armada" << QStringList{"q"} << "blank, blank, blank, blank, blank, blank; 6 letters"
                                << "q; 7 misses left" << "q: not in the word, 7 misses left";
        QTest::newRow("a repeated miss costs nothing")
            << "armada" << QStringList{"q", "z", "Q"} << "blank, blank, blank, blank, blank, blank; 6 letters"
            << "q, z; 6 misses left" << "Q: already tried, 6 misses left";
        QTest::newRow("the gap of a phrase is a space")
            << "Milky Way" << QStringList{"y"} << "blank, blank, blank, blank, y, space, blank, blank, y; 9 letters"
            << "None; 8 misses left" << "y: 2 found";
        QTest::newRow("a blank played is a space") << "lax" << QStringList{" "} << "blank, blank, blank; 3 letters"
                                                   << "space; 7 misses left" << "space: not in the word, 7 misses left";
        QTest::newRow("a wrong word") << "lax" << QStringList{"b", "=lux"} << "blank, blank, blank; 3 letters"
                                      << "b; 6 misses left" << "lux: wrong word, 6 misses left";
        QTest::newRow("the last miss") << "lax" << QStringList{"b", "c", "d", "e", "f", "g", "h", "i"} << "No word in play"
                                       << "b, c, d, e, f, g, h, i; no word in play" << "i: not in the word, no misses left";
        QTest::newRow("one miss left") << "lax" << QStringList{"b", "c", "d", "e", "f", "g", "h"}
                                       << "blank, blank, blank; 3 letters" << "b, c, d, e, f, g, h; 1 miss left"
                                       << "h: not in the word, 1 miss left";
        QTest::newRow("a right word") << "lax" << QStringList{"=LAX"} << "No word in play" << "None; no word in play"
                                      << "LAX: right";
        QTest::newRow("a letter between rounds says how to start one")
            << "lax" << QStringList{"=lax", "q"} << "No word in play" << "None; no word in play" << spoken::noWordInPlay();
        QTest::newRow("a word between rounds says how to start one")
            << "lax" << QStringList{"=lax", "=zz"} << "No word in play" << "None; no word in play" << spoken::noWordInPlay();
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
        QLabel status;
        QLineEdit letterBox, wordBox;
        Announcer announcer(game, &status, {&letterBox, &wordBox});
        game.newRound();
        for (const QString &play : plays) {
            if (play.startsWith(u'='))
                game.guessWord(play.mid(1));
            else
                game.playLetter(play.front());
        }
        QCOMPARE(spoken::pattern(game), pattern);
        QCOMPARE(spoken::missedLetters(game), missed);
        QCOMPARE(status.text(), announced);
        QCOMPARE(announcer.lastAnnouncement(), announced);
        QCOMPARE(letterBox.accessibleDescription(), announced);
        QCOMPARE(wordBox.accessibleDescription(), announced);
    }

    // Two plays that say the same must both be heard. (That the bus carries a change of the
    // status line each time is tested with a real client in tests/a11y.)
    void theSameWordsTwiceAreAnnouncedTwice()
    {
        ChosenWords words;
        words.add(QStringLiteral("armada"));
        Game game(words);
        QLabel status;
        QLineEdit letterBox;
        Announcer announcer(game, &status, {&letterBox});
        game.newRound();
        QSignalSpy announced(&announcer, &Announcer::announced);
        game.playLetter(u'a');
        game.playLetter(u'a');
        QCOMPARE(announced.size(), 2);
        QCOMPARE(announced.at(1).at(0).toString(), QStringLiteral("a: 3 found"));
        QCOMPARE(status.text(), QStringLiteral("a: 3 found"));
    }

    void theScoreIsReadWithItsName()
    {
        ChosenWords words;
        words.add(QStringLiteral("lax"));
        Game game(words);
        QCOMPARE(spoken::score(game), QStringLiteral("Score: 0"));
        game.newRound();
        game.guessWord(QStringLiteral("lax"));
        QCOMPARE(spoken::score(game), QStringLiteral("Score: 1"));
    }
};

QTEST_MAIN(TestSpokenBoard)
#include "tst_spokenboard.moc"
