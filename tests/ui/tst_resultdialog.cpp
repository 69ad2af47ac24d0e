// Keys on the buttons of the result dialogs, and on the main window's Go buttons. A player
// who tabs to a dialog button and presses Space or Enter gets what a click on it does, and
// Escape on any button closes the dialog as Close does; on Go, a blank is a letter, so Space
// presses nothing, and the arrow keys never move the focus. Every key goes to the control
// that has the focus, so a button that swallowed Escape would fail here.
#include "support/programfixture.h"
#include "web/addresses.h"

using namespace qex;
using namespace qex::test;

namespace {

enum class Key { Escape, Space, Enter };

void pressOne(Key key)
{
    switch (key) {
    case Key::Escape: press(QStringLiteral("\x1b")); break;
    case Key::Space: press(QStringLiteral(" ")); break;
    case Key::Enter: press(QStringLiteral("\n")); break;
    }
}

// What a dialog's button does when pressed; Escape always does Close.
enum class Effect { NewWord, Close, Submit, HighScores };

// The buttons in the order Tab visits them, starting from the first.
QStringList tabOrder(bool lose)
{
    return lose ? QStringList{"Command1", "Command4", "Command3", "Command2"}
                : QStringList{"Command1", "Command2", "Command4", "Command3"};
}

const QStringList kEightWrongWords{"=b", "=b", "=b", "=b", "=b", "=b", "=b", "=b"};

} // namespace

Q_DECLARE_METATYPE(Key)
Q_DECLARE_METATYPE(Effect)

class TestResultDialog : public QObject
{
    Q_OBJECT

private slots:
    void keysOnAFocusedDialogButtonDoWhatAPlayerExpects_data()
    {
        QTest::addColumn<bool>("lose");
        QTest::addColumn<QString>("button");
        QTest::addColumn<Key>("key");
        QTest::addColumn<Effect>("effect");
        const struct { const char *name; const char *caption; Effect effect; } buttons[] = {
            {"Command1", "New Word", Effect::NewWord},
            {"Command2", "Submit", Effect::Submit},
            {"Command3", "Close", Effect::Close},
            {"Command4", "High scores", Effect::HighScores},
        };
        const struct { Key key; const char *name; } keys[] = {
            {Key::Escape, "Escape"}, {Key::Space, "Space"}, {Key::Enter, "Enter"}};
        for (const bool lose : {false, true})
            for (const auto &b : buttons)
                for (const auto &k : keys)
                    QTest::addRow("%s, %s on %s", lose ? "lose" : "win", k.name, b.caption)
                        << lose << QString::fromLatin1(b.name) << k.key
                        << (k.key == Key::Escape ? Effect::Close : b.effect);
    }

    void keysOnAFocusedDialogButtonDoWhatAPlayerExpects()
    {
        QFETCH(bool, lose);
        QFETCH(QString, button);
        QFETCH(Key, key);
        QFETCH(Effect, effect);
        ProgramFixture f(Armada);
        f.winRounds(3);
        f.nextWord(MilkyWay);
        const int streak = lose ? 3 : 4;

        QStringList walked;
        bool openAfterKey = false;
        int result = -1;
        QString wins;
        f.answer = [&](QDialog &d) {
            wins = caption(&d, "lblWinsInARow");
            walked << focusName();
            for (const QString &next : tabOrder(lose)) {
                if (focusName() == button)
                    break;
                QCOMPARE(focusName(), next);
                pressKey(Qt::Key_Tab);
                walked << focusName();
            }
            QCOMPARE(focusName(), button);
            QVERIFY(d.isAncestorOf(QApplication::focusWidget()));
            pressOne(key);
            openAfterKey = d.isVisible();
            result = d.result();
        };
        f.play(lose ? kEightWrongWords : QStringList{"=armada"});

        QCOMPARE(f.dialogsShown, QStringList{lose ? "frmYouLose" : "frmYouWin"});
        QCOMPARE(wins, QString::number(streak));
        const QStringList order = tabOrder(lose);
        QCOMPARE(walked, order.mid(0, order.indexOf(button) + 1));

        const bool staysOpen = effect == Effect::Submit || effect == Effect::HighScores;
        QCOMPARE(openAfterKey, staysOpen);
        if (!staysOpen)
            QCOMPARE(result, effect == Effect::NewWord ? int(QDialog::Accepted) : int(QDialog::Rejected));

        QStringList opened, owners;
        if (effect == Effect::Submit) {
            opened << addresses::siteRoot() + (lose ? "/hGetScore.asp?score=W1021I0L21O3" : "/hGetScore.asp?score=W1023I0L28O4");
            owners << "frmMain";
        } else if (effect == Effect::HighScores) {
            opened << addresses::siteRoot() + "/hGetScoreList.asp";
            owners << (lose ? "frmYouLose" : "frmYouWin");
        }
        QCOMPARE(f.pagesOpened, opened);
        QCOMPARE(f.pageOwners, owners);
        QCOMPARE(f.urls.opened.size(), opened.size());

        // A lost round ends the streak however its dialog is left; only New Word lays a word.
        QCOMPARE(f.game().score(), lose ? 0 : streak);
        QCOMPARE(caption(&f.main(), "lblScore"), QString::number(lose ? 0 : streak));
        QCOMPARE(f.game().isRoundInPlay(), effect == Effect::NewWord);
        QCOMPARE(boardPattern(&f.main()), effect == Effect::NewWord ? QStringLiteral("_____ ___") : QString());
        QCOMPARE(stripsShown(&f.main()), effect != Effect::NewWord && lose ? Game::kStrips : 0);
    }

    // Space on Go does nothing (a blank is a letter), arrows keep the focus there, Enter plays.
    void onAFocusedGoButtonOnlyEnterPlays_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("plays");
        const struct { Qt::Key key; const char *name; bool plays; } keys[] = {
            {Qt::Key_Space, "Space", false}, {Qt::Key_Left, "Left", false}, {Qt::Key_Right, "Right", false},
            {Qt::Key_Up, "Up", false},       {Qt::Key_Down, "Down", false}, {Qt::Key_Return, "Enter", true},
            {Qt::Key_Enter, "keypad Enter", true},
        };
        for (const auto &k : keys) {
            QTest::addRow("%s on the letter's Go", k.name) << "Command1" << int(k.key) << k.plays;
            QTest::addRow("%s on the word's Go", k.name) << "Command2" << int(k.key) << k.plays;
        }
    }

    void onAFocusedGoButtonOnlyEnterPlays()
    {
        QFETCH(QString, button);
        QFETCH(int, key);
        QFETCH(bool, plays);
        ProgramFixture f(Armada);
        const bool letter = button == u"Command1";
        if (letter) {
            // Typing the letter moves the focus on to Go.
            f.typeInto("txtNextLetter", QStringLiteral("a"));
        } else {
            f.typeInto("txtGuessWord", QStringLiteral("armada"));
            const QStringList chain{"WebBrowser1", "Picture1", "Picture2", "Command2"};
            for (const QString &next : chain) {
                pressKey(Qt::Key_Tab);
                QCOMPARE(focusName(), next);
            }
        }
        QCOMPARE(focusName(), button);

        pressKey(Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);

        if (letter) {
            QCOMPARE(boardPattern(&f.main()), plays ? QStringLiteral("a__a_a") : QStringLiteral("______"));
            QCOMPARE(boxText(&f.main(), "txtNextLetter"), plays ? QString() : QStringLiteral("a"));
            QCOMPARE(focusName(), plays ? QStringLiteral("txtNextLetter") : button);
        } else {
            QCOMPARE(f.dialogsShown, plays ? QStringList{"frmYouWin"} : QStringList());
            QCOMPARE(f.game().score(), plays ? 1 : 0);
            QCOMPARE(boxText(&f.main(), "txtGuessWord"), plays ? QString() : QStringLiteral("armada"));
            if (!plays)
                QCOMPARE(focusName(), button);
        }
        QCOMPARE(stripsShown(&f.main()), 0);
        QVERIFY(boxText(&f.main(), "txtWrongLetters").isEmpty());

        if (!plays) {
            // The key left the play as it was: Enter still plays it.
            press(QStringLiteral("\n"));
            if (letter)
                QCOMPARE(boardPattern(&f.main()), QStringLiteral("a__a_a"));
            else
                QCOMPARE(f.dialogsShown, QStringList{"frmYouWin"});
        }
    }
};

QTEST_MAIN(TestResultDialog)
#include "tst_resultdialog.moc"
