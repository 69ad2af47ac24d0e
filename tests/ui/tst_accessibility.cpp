// What a screen reader can say, read through QAccessible as assistive technology reads it:
// every control that takes the focus has a name and a role, the state of the round is there
// as text, and the buttons can be pressed through their accessible action.
#include "support/programfixture.h"

#include <QAccessible>
#include <QAbstractButton>
#include <QAccessibleActionInterface>
#include <QSignalSpy>

using namespace qex;
using namespace qex::test;

namespace {

QAccessibleInterface *spoken(const QObject *root, const QString &name)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(control<QObject>(root, name));
    if (!iface)
        qFatal("%s has no accessible interface", qPrintable(name));
    return iface;
}

} // namespace

class TestAccessibility : public QObject
{
    Q_OBJECT

private slots:
    void focusableControlsHaveNamesAndRoles_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("role");
        QTest::newRow("letter box") << "txtNextLetter" << "Guess a letter" << int(QAccessible::EditableText);
        QTest::newRow("word box") << "txtGuessWord" << "Guess word" << int(QAccessible::EditableText);
        QTest::newRow("letter button") << "Command1" << "Play letter" << int(QAccessible::Button);
        QTest::newRow("word button") << "Command2" << "Play word" << int(QAccessible::Button);
        QTest::newRow("missed letters") << "txtWrongLetters" << "Missed letters" << int(QAccessible::EditableText);
        QTest::newRow("current word panel") << "Picture3" << "Current Word" << int(QAccessible::Pane);
        QTest::newRow("score panel") << "Picture5" << "Score" << int(QAccessible::Pane);
        QTest::newRow("footer") << "PicFooter" << "Definition" << int(QAccessible::Pane);
        QTest::newRow("missed letters panel") << "Picture1" << "Missed Letters" << int(QAccessible::Pane);
        QTest::newRow("guess word panel") << "Picture2" << "Guess Word" << int(QAccessible::Pane);
        QTest::newRow("guess letter panel") << "Picture4" << "Guess a Letter" << int(QAccessible::Pane);
        QTest::newRow("ad pane") << "WebBrowser1" << "Advertisement" << int(QAccessible::Client);
    }

    void focusableControlsHaveNamesAndRoles()
    {
        QFETCH(QString, control);
        QFETCH(QString, name);
        QFETCH(int, role);
        ProgramFixture f(Armada);
        QAccessibleInterface *iface = spoken(&f.main(), control);
        QCOMPARE(iface->text(QAccessible::Name), name);
        QCOMPARE(int(iface->role()), role);
    }

    // The board as a listener reads it: the word cell by cell on its panel, the misses with
    // what is left, the score and the definition by name.
    void roundStateIsReadableAsText()
    {
        ProgramFixture f(MilkyWay);
        f.play({"m", "q"});
        QCOMPARE(spoken(&f.main(), "Picture3")->text(QAccessible::Description),
                 QStringLiteral("m, blank, blank, blank, blank, space, blank, blank, blank; 2 words, 5 and 3 letters"));
        QCOMPARE(spoken(&f.main(), "txtWrongLetters")->text(QAccessible::Value), QStringLiteral("q"));
        QCOMPARE(spoken(&f.main(), "txtWrongLetters")->text(QAccessible::Description), QStringLiteral("q; 7 misses left"));
        QCOMPARE(spoken(&f.main(), "lblScore")->text(QAccessible::Name), QStringLiteral("Score: 0"));
        QCOMPARE(spoken(&f.main(), "LblDef")->text(QAccessible::Name), QStringLiteral("   The galaxy"));
        QCOMPARE(spoken(&f.main(), "LblDef")->text(QAccessible::Description), QStringLiteral("Definition"));

        f.play({"=milky way"});
        QCOMPARE(spoken(&f.main(), "Picture3")->text(QAccessible::Description), QStringLiteral("No word in play"));
        QCOMPARE(spoken(&f.main(), "txtWrongLetters")->text(QAccessible::Description), QStringLiteral("q; no word in play"));
        QCOMPARE(spoken(&f.main(), "lblScore")->text(QAccessible::Name), QStringLiteral("Score: 1"));
    }

    // Every tab stop reads what it holds: the panels by their description, the Go buttons by
    // naming what they would play.
    void tabStopsReadWhatTheyHold_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("text");
        QTest::addColumn<QString>("read");
        const int name = QAccessible::Name, description = QAccessible::Description;
        QTest::newRow("missed letters panel") << "Picture1" << description << "q; 7 misses left";
        QTest::newRow("guess word panel") << "Picture2" << description << "Holds milky";
        QTest::newRow("current word panel") << "Picture3" << description
                                            << "m, blank, blank, blank, blank, space, blank, blank, blank; 2 words, 5 and 3 letters";
        QTest::newRow("guess letter panel") << "Picture4" << description << "Holds y";
        QTest::newRow("score panel") << "Picture5" << description << "Score: 0";
        QTest::newRow("word button") << "Command2" << name << "Play word milky";
        QTest::newRow("letter button") << "Command1" << name << "Play letter y";
        QTest::newRow("ad pane") << "WebBrowser1" << description << "No page";
    }

    void tabStopsReadWhatTheyHold()
    {
        QFETCH(QString, control);
        QFETCH(int, text);
        QFETCH(QString, read);
        ProgramFixture f(MilkyWay);
        f.play({"m", "q"});
        f.typeInto("txtGuessWord", QStringLiteral("milky"));
        f.typeInto("txtNextLetter", QStringLiteral("y"));
        QCOMPARE(spoken(&f.main(), control)->text(QAccessible::Text(text)), read);
    }

    // Announcements are a notification in a status bar, shown afresh for each: a screen reader
    // speaks it as it is shown, wherever the focus is, without naming its role.
    void announcementsAreANotification()
    {
        ProgramFixture f(Armada);
        f.play({"a"});
        QAccessibleInterface *status = spoken(&f.main(), "lblStatus");
        QCOMPARE(status->role(), QAccessible::Notification);
        QCOMPARE(status->parent()->role(), QAccessible::StatusBar);
        QTRY_COMPARE(status->text(QAccessible::Name), QStringLiteral("a: 3 found"));
        QVERIFY(!status->state().invisible);
        // Nothing else says it: the boxes the player plays from carry no copy.
        QCOMPARE(spoken(&f.main(), "txtNextLetter")->text(QAccessible::Description), QString());
        QCOMPARE(spoken(&f.main(), "txtGuessWord")->text(QAccessible::Description), QString());
    }

    void pressingGoThroughAccessibilityPlays()
    {
        ProgramFixture f(Armada);
        f.typeInto("txtNextLetter", QStringLiteral("a"));
        QAccessibleActionInterface *action = spoken(&f.main(), "Command1")->actionInterface();
        QVERIFY(action);
        QCOMPARE(action->actionNames(), (QStringList{QAccessibleActionInterface::pressAction(),
                                                     QAccessibleActionInterface::setFocusAction()}));
        // Qt presses a button for assistive technology as an animated click: it lands a moment later.
        QSignalSpy clicked(control<QAbstractButton>(&f.main(), "Command1"), &QAbstractButton::clicked);
        action->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(clicked.wait());
        QCOMPARE(boardPattern(&f.main()), QStringLiteral("a__a_a"));
    }

    void dialogButtonsAreSpoken_data()
    {
        QTest::addColumn<bool>("lose");
        QTest::newRow("win") << false;
        QTest::newRow("lose") << true;
    }

    void dialogButtonsAreSpoken()
    {
        QFETCH(bool, lose);
        ProgramFixture f(Armada);
        f.winRounds(2);
        QStringList names;
        QString said;
        f.answer = [&](QDialog &d) {
            QAccessibleInterface *dialog = QAccessible::queryAccessibleInterface(&d);
            said = dialog->text(QAccessible::Description);
            // The description is the one reading of the labels: the tree holds only the buttons.
            for (int i = 0; i < dialog->childCount(); ++i)
                QCOMPARE(dialog->child(i)->role(), QAccessible::Button);
            QCOMPARE(dialog->childCount(), 4);
            for (const char *button : {"Command1", "Command2", "Command3", "Command4"}) {
                QAccessibleInterface *iface = spoken(&d, QLatin1String(button));
                QCOMPARE(iface->role(), QAccessible::Button);
                names << iface->text(QAccessible::Name);
            }
            // New Word pressed through its accessible action lays the next word.
            QSignalSpy clicked(control<QAbstractButton>(&d, "Command1"), &QAbstractButton::clicked);
            spoken(&d, QStringLiteral("Command1"))->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            QVERIFY(clicked.wait());
        };
        f.nextWord(Lax);
        f.play(lose ? QStringList{"=b", "=b", "=b", "=b", "=b", "=b", "=b", "=b"} : QStringList{"=armada"});
        QCOMPARE(names, (QStringList{"New Word", "Submit your score", "Close", "View high scores"}));
        // What is read out as the dialog opens: the word and the streak.
        QCOMPARE(said, lose ? QStringLiteral("Hung. The correct word was: armada. Your final score is: 2.")
                            : QStringLiteral("Correct! You have completed this word: armada. This brings your wins in a row to: 3."));
        QCOMPARE(f.game().word(), QStringLiteral("lax"));
    }
};

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
