// What a screen reader can say: every control that takes the focus has a name and a role,
// and the state of the round is there as text.
#include "support/widgets.h"

#include <QAccessible>
#include <QAccessibleActionInterface>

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
        ProgramFixture f(1761);
        QAccessibleInterface *iface = spoken(&f.main(), control);
        QCOMPARE(iface->text(QAccessible::Name), name);
        QCOMPARE(int(iface->role()), role);
    }

    void roundStateIsReadableAsText()
    {
        ProgramFixture f(3500); // Milky Way
        for (const char *letter : {"m", "q"}) {
            f.typeInto("txtNextLetter", QLatin1String(letter));
            f.press(QStringLiteral("\n"));
        }
        QCOMPARE(spoken(&f.main(), "Picture3")->text(QAccessible::Value),
                 QStringLiteral("m blank blank blank blank space blank blank blank"));
        QCOMPARE(spoken(&f.main(), "txtWrongLetters")->text(QAccessible::Value), QStringLiteral("q"));
        QCOMPARE(spoken(&f.main(), "PicFooter")->text(QAccessible::Value), QStringLiteral("The galaxy"));
        QCOMPARE(spoken(&f.main(), "Picture5")->text(QAccessible::Value), QStringLiteral("0"));
        QCOMPARE(spoken(&f.main(), "lblScore")->text(QAccessible::Name), QStringLiteral("Score"));
        QCOMPARE(spoken(&f.main(), "LblDef")->text(QAccessible::Name), QStringLiteral("Definition"));
    }

    void pressingPlayLetterThroughAccessibilityPlays()
    {
        ProgramFixture f(1761);
        control<QLineEdit>(&f.main(), "txtNextLetter")->setText(QStringLiteral("a"));
        QAccessibleActionInterface *action = spoken(&f.main(), "Command1")->actionInterface();
        QVERIFY(action);
        QCOMPARE(action->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
        action->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(boardPattern(&f.main()), QStringLiteral("a__a_a"));
    }

    void dialogButtonsAreSpoken()
    {
        ProgramFixture f(1761);
        QStringList names;
        f.answer = [&](QDialog &d) {
            for (const char *button : {"Command1", "Command2", "Command3", "Command4"}) {
                QAccessibleInterface *iface = spoken(&d, QLatin1String(button));
                QCOMPARE(iface->role(), QAccessible::Button);
                names << iface->text(QAccessible::Name);
            }
        };
        control<QLineEdit>(&f.main(), "txtGuessWord")->setText(QStringLiteral("armada"));
        f.main().Command2_Click();
        QCOMPARE(names, (QStringList{"New Word", "Submit your score", "Close", "View high scores"}));
    }
};

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
