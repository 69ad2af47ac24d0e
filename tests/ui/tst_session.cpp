// A long session as a player would have it: two hundred rounds of wins and losses, every
// way of leaving both dialogs, and every menu item but Exit. Run under the sanitizers it
// shows that nothing of ours leaks or corrupts memory over a session.
#include "support/invariants.h"
#include "support/widgets.h"

using namespace qex;
using namespace qex::test;

class TestSession : public QObject
{
    Q_OBJECT

private slots:
    void twoHundredRounds()
    {
        ProgramFixture f(1761);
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
            const int index = 1 + (round * 97) % 4877;
            f.nextWord(index);
            trigger(&f.main(), menuItems[round % 7]);
            if (f.state().CurrentWord.isEmpty() || round % 7 != 0) {
                f.nextWord(index);
                trigger(&f.main(), "menuGetNewWord");
            }
            const QString word = f.state().CurrentWord;
            if (round % 3 == 2) {
                // A loss: eight different misses, letters and words mixed.
                int misses = 0;
                for (const QChar c : QStringLiteral("0123456789")) {
                    if (misses == 8)
                        break;
                    if (misses % 2) {
                        control<QLineEdit>(&f.main(), "txtGuessWord")->setText(QStringLiteral("zz") + c);
                        f.main().Command2_Click();
                    } else {
                        f.typeInto("txtNextLetter", QString(c));
                        f.press(QStringLiteral("\n"));
                    }
                    ++misses;
                }
                ++losses;
                expectedScore = 0;
            } else {
                // A win, by letters on even rounds and by the whole word on odd ones.
                if (round % 2 == 0) {
                    for (const QChar c : word) {
                        if (f.state().CurrentWord.isEmpty())
                            break;
                        f.typeInto("txtNextLetter", QString(c));
                        f.press(QStringLiteral("\n"));
                    }
                } else {
                    f.typeInto("txtGuessWord", word.toUpper());
                    f.press(QStringLiteral("\n"));
                }
                ++wins;
                ++expectedScore;
            }
            QCOMPARE(int(f.state().Score), expectedScore);
            QCOMPARE(caption(&f.main(), "lblScore"), QString::number(expectedScore));
            QCOMPARE(f.state().LastWord, word);
        }
        QCOMPARE(wins + losses, 200);
        QCOMPARE(f.dialogsShown.count(u"frmYouWin"_qs), wins);
        QCOMPARE(f.dialogsShown.count(u"frmYouLose"_qs), losses);
        QVERIFY(f.browser.opened.size() > 100);
        QCOMPARE(f.main().findChildren<QDialog *>().size(), 0);
    }
};

QTEST_MAIN(TestSession)
#include "tst_session.moc"
