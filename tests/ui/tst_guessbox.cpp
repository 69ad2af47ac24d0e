// What a player can put into the two guess boxes, by typing or pasting: never half a
// character, never a control character, never more than the box holds; and nothing at all
// into the missed-letters box.
#include "support/widgets.h"
#include "ui/controls.h"

#include <QClipboard>
#include <QInputMethodEvent>

using namespace qex;
using namespace qex::test;

namespace {

const QString kEmoji = QString::fromUtf16(u"\U0001F600"); // two 16-bit units

void paste(QLineEdit *box, const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
}

} // namespace

class TestTextBox : public QObject
{
    Q_OBJECT

private slots:
    void pastedText_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("after");
        const QString longText = QString(5000, u'x') + u'y';
        QTest::newRow("letter box keeps the first character") << "txtNextLetter" << "" << "abc" << "a";
        QTest::newRow("letter box full refuses a paste") << "txtNextLetter" << "q" << "abc" << "q";
        QTest::newRow("letter box skips an emoji") << "txtNextLetter" << "" << kEmoji + "a" << "a";
        QTest::newRow("letter box refuses a lone emoji") << "txtNextLetter" << "" << kEmoji << "";
        QTest::newRow("letter box refuses a lone surrogate") << "txtNextLetter" << "" << QString(QChar(0xD83D)) << "";
        QTest::newRow("word box keeps seventeen of thousands") << "txtGuessWord" << "" << longText << QString(17, u'x');
        QTest::newRow("word box drops line breaks and tabs") << "txtGuessWord" << "" << "ab\ncd\tef\r" << "abcdef";
        QTest::newRow("word box drops emoji, keeps the rest") << "txtGuessWord" << "" << "a" + kEmoji + "b" + kEmoji << "ab";
        QTest::newRow("word box appends what fits") << "txtGuessWord" << "milky" << " way galaxy of stars" << "milky way galaxy ";
        QTest::newRow("word box keeps right-to-left and combining")
            << "txtGuessWord" << "" << QStringLiteral("\u05D0\u05D1e\u0301") << QStringLiteral("\u05D0\u05D1e\u0301");
        QTest::newRow("emoji at the limit is not split") << "txtGuessWord" << QString(16, u'a') << kEmoji + "b" << QString(16, u'a') + "b";
    }

    void pastedText()
    {
        QFETCH(QString, box);
        QFETCH(QString, before);
        QFETCH(QString, pasted);
        QFETCH(QString, after);
        ProgramFixture f(1761);
        auto *edit = control<QLineEdit>(&f.main(), box);
        edit->setText(before);
        edit->end(false);
        paste(edit, pasted);
        QCOMPARE(edit->text(), after);
    }

    void typedCharacters_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("after");
        QTest::newRow("seventeen then an eighteenth") << QString(18, u'z') << QString(17, u'z');
        QTest::newRow("control characters refused") << QStringLiteral("a\x01\x1b" "b\x7f") << "ab";
        QTest::newRow("emoji typed is refused whole") << "a" + kEmoji + "b" << "ab";
        QTest::newRow("letters, digits, signs and blanks") << "Milky Way 7-up!" << "Milky Way 7-up!";
    }

    void typedCharacters()
    {
        QFETCH(QString, typed);
        QFETCH(QString, after);
        ProgramFixture f(1761);
        f.typeInto("txtGuessWord", typed);
        QCOMPARE(boxText(&f.main(), "txtGuessWord"), after);
    }

    void secondCharacterInTheLetterBoxIsRefused()
    {
        ProgramFixture f(1761);
        auto *box = control<QLineEdit>(&f.main(), "txtNextLetter");
        QTest::keyClicks(box, QStringLiteral("ab"));
        QCOMPARE(box->text(), QStringLiteral("a"));
    }

    void missedLettersTakeNothingFromThePlayer()
    {
        ProgramFixture f(1761);
        auto *box = control<QLineEdit>(&f.main(), "txtWrongLetters");
        f.typeInto("txtNextLetter", QStringLiteral("q"));
        f.press(QStringLiteral("\n"));
        QTest::keyClicks(box, QStringLiteral("zz"));
        QTest::keyClick(box, Qt::Key_Backspace);
        paste(box, QStringLiteral("xyz"));
        QCOMPARE(box->text(), QStringLiteral("q"));
        QVERIFY(box->isReadOnly());
    }

    // Whatever reaches the letter box, the board only ever holds whole characters.
    void anEmojiNeverReachesTheBoard()
    {
        ProgramFixture f(1761);
        paste(control<QLineEdit>(&f.main(), "txtNextLetter"), kEmoji);
        f.typeInto("txtNextLetter", kEmoji);
        control(&f.main(), "Command1")->setFocus();
        f.press(QStringLiteral("\n"));
        QVERIFY(boxText(&f.main(), "txtWrongLetters").isEmpty());
        QCOMPARE(boardPattern(&f.main()), QStringLiteral("______"));
        QCOMPARE(stagesShown(&f.main()), 0);
    }

    // A badly behaved input method that replaces text past the end must not pad the box.
    void inputMethodReplacementPastTheEnd_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("commit");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("after");
        QTest::newRow("full letter box") << "txtNextLetter" << "q" << "x" << 7 << 0 << "q";
        QTest::newRow("empty letter box") << "txtNextLetter" << "" << "x" << 5 << 3 << "x";
        QTest::newRow("word box") << "txtGuessWord" << "armad" << "a" << 12 << 2 << "armada";
        QTest::newRow("before the start") << "txtGuessWord" << "mada" << "ar" << -9 << 0 << "armada";
        QTest::newRow("in range still replaces") << "txtGuessWord" << "armxda" << "a" << -3 << 1 << "armada";
    }

    void inputMethodReplacementPastTheEnd()
    {
        QFETCH(QString, box);
        QFETCH(QString, before);
        QFETCH(QString, commit);
        QFETCH(int, from);
        QFETCH(int, length);
        QFETCH(QString, after);
        ProgramFixture f(1761);
        auto *edit = control<QLineEdit>(&f.main(), box);
        edit->setText(before);
        edit->setFocus();
        edit->end(false);
        QInputMethodEvent event;
        event.setCommitString(commit, from, length);
        QCoreApplication::sendEvent(edit, &event);
        QCOMPARE(edit->text(), after);
    }

    void filterAgreesOnWhatIsAcceptable_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kept");
        QTest::newRow("plain") << "abc" << "abc";
        QTest::newRow("controls") << QStringLiteral("a\tb\nc\x85") << "abc";
        QTest::newRow("line and paragraph separators") << QStringLiteral("a\u2028b\u2029") << "ab";
        QTest::newRow("surrogates") << kEmoji + "x" << "x";
        QTest::newRow("format character kept") << QStringLiteral("a\u200Fb") << QStringLiteral("a\u200Fb");
    }

    void filterAgreesOnWhatIsAcceptable()
    {
        QFETCH(QString, text);
        QFETCH(QString, kept);
        QCOMPARE(TextBox::acceptable(text), kept);
    }
};

QTEST_MAIN(TestTextBox)
#include "tst_textbox.moc"
