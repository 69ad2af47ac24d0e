// What a player can put into the two guess boxes, by typing, pasting, dropping or through
// an input method: never half a character, never a control character or a line break, never
// more than the box holds (one letter, seventeen characters); and nothing at all into the
// missed-letters box. An input method asking to replace text outside the box must not pad
// it with blanks (cases a fuzzer found).
#include "support/programfixture.h"
#include "ui/guessbox.h"

#include <QClipboard>
#include <QInputMethodEvent>
#include <QMimeData>

using namespace qex;
using namespace qex::test;

namespace {

const QString kEmoji = QString::fromUtf16(u"\U0001F600"); // two 16-bit units

// Clicks into the box, types what it should hold first, and clicks into it again: typing a
// letter moves the focus on to Go, so the second click brings it back.
void readyBox(ProgramFixture &f, const char *box, const QString &before)
{
    f.typeInto(box, before);
    f.typeInto(box, QString());
    QCOMPARE(focusName(), QLatin1String(box));
}

void pasteIntoFocus(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
    pressKey(Qt::Key_V, Qt::ControlModifier);
}

// One key event carrying the whole text, as a keyboard sends a character outside the BMP.
void typeWhole(const QString &text)
{
    QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_unknown, text, Qt::NoModifier);
}

} // namespace

class TestGuessBox : public QObject
{
    Q_OBJECT

private slots:
    void pastesKeepOnlyWholeAcceptableCharactersThatFit_data()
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

    void pastesKeepOnlyWholeAcceptableCharactersThatFit()
    {
        QFETCH(QString, box);
        QFETCH(QString, before);
        QFETCH(QString, pasted);
        QFETCH(QString, after);
        ProgramFixture f(Armada);
        readyBox(f, qPrintable(box), before);
        pasteIntoFocus(pasted);
        QCOMPARE(boxText(&f.main(), box), after);
    }

    void dropsAreFilteredLikePastes_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("dropped");
        QTest::addColumn<QString>("after");
        QTest::newRow("letter box takes one character") << "txtNextLetter" << "" << "xyz" << "x";
        QTest::newRow("letter box full refuses a drop") << "txtNextLetter" << "q" << "xyz" << "q";
        QTest::newRow("letter box refuses a lone emoji") << "txtNextLetter" << "" << kEmoji << "";
        QTest::newRow("word box drops controls and emoji") << "txtGuessWord" << "" << "a\tb" + kEmoji + "\nc" << "abc";
        QTest::newRow("word box keeps what fits") << "txtGuessWord" << "armad" << QString(40, u'a') << "armad" + QString(12, u'a');
        QTest::newRow("word box refuses separators") << "txtGuessWord" << "" << QStringLiteral("a\u2028b\u2029") << "ab";
    }

    // A drop lands on the box under the mouse, wherever the focus is.
    void dropsAreFilteredLikePastes()
    {
        QFETCH(QString, box);
        QFETCH(QString, before);
        QFETCH(QString, dropped);
        QFETCH(QString, after);
        ProgramFixture f(Armada);
        f.typeInto(qPrintable(box), before);
        auto *target = control<QLineEdit>(&f.main(), box);
        QMimeData data;
        data.setText(dropped);
        const QPoint at(target->width() - 2, target->height() / 2);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &move);
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &drop);
        QCOMPARE(target->text(), after);
    }

    void typedCharactersAreFilteredAndLimited_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("after");
        QTest::newRow("seventeen then an eighteenth") << QString(18, u'z') << QString(17, u'z');
        QTest::newRow("control characters refused") << QStringLiteral("a\x01\x1b" "b\x7f\x85") << "ab";
        QTest::newRow("emoji typed a half at a time is refused") << "a" + kEmoji + "b" << "ab";
        QTest::newRow("letters, digits, signs and blanks") << "Milky Way 7-up!" << "Milky Way 7-up!";
    }

    void typedCharactersAreFilteredAndLimited()
    {
        QFETCH(QString, typed);
        QFETCH(QString, after);
        ProgramFixture f(Armada);
        f.typeInto("txtGuessWord", typed);
        QCOMPARE(boxText(&f.main(), "txtGuessWord"), after);
    }

    void anEmojiTypedWholeIsRefused()
    {
        ProgramFixture f(Armada);
        readyBox(f, "txtGuessWord", QStringLiteral("a"));
        typeWhole(kEmoji);
        typeWhole(QStringLiteral("b") + kEmoji);
        QCOMPARE(boxText(&f.main(), "txtGuessWord"), QStringLiteral("ab"));
    }

    void secondCharacterInTheLetterBoxIsRefused()
    {
        ProgramFixture f(Armada);
        readyBox(f, "txtNextLetter", QStringLiteral("a"));
        press(QStringLiteral("b"));
        QCOMPARE(boxText(&f.main(), "txtNextLetter"), QStringLiteral("a"));
        QCOMPARE(control<QLineEdit>(&f.main(), "txtNextLetter")->maxLength(), 1);
        QCOMPARE(control<QLineEdit>(&f.main(), "txtGuessWord")->maxLength(), 17);
    }

    // The missed letters box takes no focus from a click, so keys and pastes go elsewhere.
    void missedLettersTakeNothingFromThePlayer()
    {
        ProgramFixture f(Armada);
        auto *box = control<QLineEdit>(&f.main(), "txtWrongLetters");
        f.play({"q"});
        QTest::mouseClick(box, Qt::LeftButton);
        QVERIFY(QApplication::focusWidget() != box);
        press(QStringLiteral("zz"));
        pressKey(Qt::Key_Backspace);
        pasteIntoFocus(QStringLiteral("xyz"));
        QCOMPARE(box->text(), QStringLiteral("q"));
        QVERIFY(box->isReadOnly());
        QCOMPARE(box->focusPolicy(), Qt::NoFocus);
    }

    // Whatever reaches the letter box, the board only ever holds whole characters.
    void anEmojiNeverReachesTheBoard()
    {
        ProgramFixture f(Armada);
        readyBox(f, "txtNextLetter", QString());
        pasteIntoFocus(kEmoji);
        f.typeInto("txtNextLetter", kEmoji);
        f.typeInto("txtNextLetter", QString());
        typeWhole(kEmoji);
        QCOMPARE(focusName(), QStringLiteral("Command1"));
        press(QStringLiteral("\n"));
        QVERIFY(boxText(&f.main(), "txtWrongLetters").isEmpty());
        QCOMPARE(boardPattern(&f.main()), QStringLiteral("______"));
        QCOMPARE(stripsShown(&f.main()), 0);
    }

    // A badly behaved input method that replaces text outside the box must not pad it; the
    // first three rows are the inputs a fuzzer found.
    void inputMethodReplacementOutsideTheText_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("commit");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("after");
        QTest::newRow("full letter box, past the end") << "txtNextLetter" << "q" << "x" << 7 << 0 << "q";
        QTest::newRow("empty letter box, past the end") << "txtNextLetter" << "" << "x" << 5 << 3 << "x";
        QTest::newRow("word box, past the end") << "txtGuessWord" << "armad" << "a" << 12 << 2 << "armada";
        QTest::newRow("word box, before the start") << "txtGuessWord" << "mada" << "ar" << -9 << 0 << "armada";
        QTest::newRow("word box, in range still replaces") << "txtGuessWord" << "armxda" << "a" << -3 << 1 << "armada";
        QTest::newRow("word box, commit with controls filtered") << "txtGuessWord" << "arm" << "a\td\na" << 0 << 0 << "armada";
        QTest::newRow("word box, commit kept within seventeen") << "txtGuessWord" << QString(15, u'a') << "bcd" << 0 << 0 << QString(15, u'a') + "bc";
    }

    void inputMethodReplacementOutsideTheText()
    {
        QFETCH(QString, box);
        QFETCH(QString, before);
        QFETCH(QString, commit);
        QFETCH(int, from);
        QFETCH(int, length);
        QFETCH(QString, after);
        ProgramFixture f(Armada);
        readyBox(f, qPrintable(box), before);
        // An input method talks to the focused control.
        QInputMethodEvent event;
        event.setCommitString(commit, from, length);
        QCoreApplication::sendEvent(QApplication::focusWidget(), &event);
        QCOMPARE(boxText(&f.main(), box), after);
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
        QCOMPARE(GuessBox::acceptable(text), kept);
    }
};

QTEST_MAIN(TestGuessBox)
#include "tst_guessbox.moc"
