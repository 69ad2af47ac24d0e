// A long session as a player would have it: two hundred rounds of wins and losses, every
// way of leaving both dialogs, their web buttons, and every menu item but Exit, with the
// score right after each round and the window matching the game throughout. Run under the
// sanitizers it shows that nothing of ours leaks or corrupts memory over a session.
#include "support/invariants.h"
#include "support/programfixture.h"

using namespace qex;
using namespace qex::test;

class TestSession : public QObject
{
    Q_OBJECT

private slots:
    void twoHundredRoundsKeepTheScoreAndTheWindowRight()
    {
        ProgramFixture f(Armada);
        const char *menuItems[] = {"menuGetNewWord", "MenuRanking", "menuHighScores", "menuHowToPlay",
                                   "menuWhatIs", "menuAboutQEXMan", "MenuAbout"};
        const char *endings[] = {"Command1", "Command3", "close", "escape"};
        int round = 0, wins = 0, losses = 0, expectedScore = 0;
        f.answer = [&](QDialog &d) {
            if (!d.findChild<QWidget *>(QStringLiteral("Command1")))
                return; // a message box
            if (round % 3 == 0)
                QTest::mouseClick(control(&d, "Command2"), Qt::LeftButton);
            if (round % 5 == 0)
                QTest::mouseClick(control(&d, "Command4"), Qt::LeftButton);
            leaveDialog(d, QLatin1String(endings[round % 4]));
        };

        for (round = 0; round < 200; ++round) {
            const int entry = 1 + (round * 97) % words::kCount;
            // A page from the menu first, six rounds in seven; then the new word.
            if (round % 7 != 0)
                trigger(&f.main(), menuItems[round % 7]);
            f.nextWord(entry);
            trigger(&f.main(), "menuGetNewWord");
            const QString word = f.game().word();
            QCOMPARE(word, words::entry(entry).word);
            if (round % 3 == 2) {
                // A loss: eight different misses, letters and words mixed, words by Go.
                for (int miss = 0; miss < 8; ++miss) {
                    const QString digit = QString::number(miss);
                    if (miss % 2) {
                        f.play({"=zz" + digit});
                    } else {
                        f.typeInto("txtNextLetter", digit);
                        QTest::mouseClick(control(&f.main(), "Command1"), Qt::LeftButton);
                    }
                }
                ++losses;
                expectedScore = 0;
            } else {
                // A win, by letters on even rounds and by the whole word on odd ones.
                if (round % 2 == 0) {
                    for (const QChar c : word) {
                        if (!f.game().isRoundInPlay())
                            break;
                        f.play({QString(c)});
                    }
                } else {
                    f.typeInto("txtGuessWord", word.toUpper());
                    press(QStringLiteral("\n"));
                }
                ++wins;
                ++expectedScore;
            }
            QCOMPARE(f.dialogsShown.size(), wins + losses);
            QCOMPARE(f.game().score(), expectedScore);
            QCOMPARE(caption(&f.main(), "lblScore"), QString::number(expectedScore));
            QCOMPARE(f.game().lastWord(), word);
            RoundContext context;
            if (!f.game().isRoundInPlay()) {
                context.ended = round % 3 == 2 ? RoundEnd::Lost : RoundEnd::Won;
                context.missedAtEnd = round % 3 == 2 ? QStringLiteral("0246") : QString();
            }
            const QString broken = checkWindow(&f.main(), f.game(), context);
            QVERIFY2(broken.isEmpty(), qPrintable(QStringLiteral("round %1: %2").arg(round).arg(broken)));
        }
        QCOMPARE(wins + losses, 200);
        QCOMPARE(f.dialogsShown.count(u"frmYouWin"_qs), wins);
        QCOMPARE(f.dialogsShown.count(u"frmYouLose"_qs), losses);
        QVERIFY(f.urls.opened.size() > 100);
        QCOMPARE(f.urls.opened.size(), f.pagesOpened.size());
        QCOMPARE(f.main().findChildren<QDialog *>().size(), 0);
    }
};

QTEST_MAIN(TestSession)
#include "tst_session.moc"
