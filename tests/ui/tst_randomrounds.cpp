// Thousands of random rounds played through the widgets. After every play the rules that
// hold at all times are checked against the controls, read by name.
#include "support/invariants.h"
#include "support/widgets.h"

#include <QRandomGenerator>

using namespace qex;
using namespace qex::test;

namespace {

class SeededRandom : public RandomSource
{
public:
    explicit SeededRandom(quint32 seed) : m_generator(seed) {}
    void reseedFromClock() override {}
    float next() override { return float(m_generator.bounded(1 << 24)) * 0x1p-24f; }

private:
    QRandomGenerator m_generator;
};

} // namespace

class TestRandomRounds : public QObject
{
    Q_OBJECT

    QRandomGenerator rng;
    ProgramFixture *f = nullptr;
    RoundContext context;
    using Ended = RoundContext::Ended;

    QString word() const { return f->state().CurrentWord; }

    void checkInvariants(const QString &after)
    {
        const QString broken = test::checkInvariants(&f->main(), f->state(), context);
        if (!broken.isEmpty())
            QFAIL(qPrintable(QStringLiteral("%1 after %2 (word %3)").arg(broken, after, word())));
    }

    QString randomLetter()
    {
        static const QString pool = QStringLiteral("abcdefghijklmnopqrstuvwxyzAEIOU 0179-',&\u00DF\u05D0\u0301");
        const QString w = word();
        if (!w.isEmpty() && rng.bounded(2) == 0)
            return QString(w.at(rng.bounded(int(w.size()))));
        return QString(pool.at(rng.bounded(int(pool.size()))));
    }

    QString randomGuess()
    {
        const QString w = word();
        switch (rng.bounded(6)) {
        case 0: {
            QString right = w;
            for (QChar &c : right)
                c = rng.bounded(2) ? c.toUpper() : c.toLower();
            return right;
        }
        case 1: return w + u' ';
        case 2: return QString();
        default: {
            QString wrong;
            for (int i = 0, n = 1 + rng.bounded(8); i < n; ++i)
                wrong += QChar(u'a' + rng.bounded(26));
            return wrong;
        }
        }
    }

    void answerDialog(QDialog &d)
    {
        const QString lastWord = f->state().LastWord;
        if (caption(&d, "lblCorrectWord") != lastWord)
            QFAIL("the dialog does not name the word of the round");
        if (rng.bounded(4) == 0)
            QTest::mouseClick(control(&d, rng.bounded(2) ? "Command2" : "Command4"), Qt::LeftButton);
        switch (rng.bounded(4)) {
        case 0: QTest::mouseClick(control(&d, "Command1"), Qt::LeftButton); break;
        case 1: QTest::mouseClick(control(&d, "Command3"), Qt::LeftButton); break;
        case 2: d.close(); break;
        default: QTest::keyClick(&d, Qt::Key_Escape); break;
        }
    }

private slots:
    void invariantsHoldThroughRandomRounds()
    {
        // QEX_TEST_SEED replays a reported run.
        const QByteArray fixed = qgetenv("QEX_TEST_SEED");
        const quint32 seed = fixed.isEmpty() ? QRandomGenerator::global()->generate() : fixed.toUInt();
        qInfo("seed %u", seed);
        rng.seed(seed);
        SeededRandom words(seed ^ 0x5eed);
        ProgramFixture fixture(1);
        fixture.random.values.clear();
        f = &fixture;
        // Replace the chosen-word source with the seeded one for every later pick.
        auto pick = [&] { fixture.random.values << words.next(); };
        pick();
        fixture.answer = [&](QDialog &d) { pick(); answerDialog(d); };

        int rounds = 0, plays = 0;
        QString lastAction = QStringLiteral("start-up");
        checkInvariants(lastAction);
        while (rounds < 3000) {
            const bool inPlay = !word().isEmpty();
            const QString wrongBefore = boxText(&f->main(), "txtWrongLetters");
            const int roll = rng.bounded(100);
            if (roll < 3 || !inPlay && roll < 40) {
                pick();
                trigger(&f->main(), "menuGetNewWord");
                lastAction = QStringLiteral("Get New Word");
            } else if (roll < 5) {
                trigger(&f->main(), rng.bounded(2) ? "menuHighScores" : "MenuRanking");
                lastAction = QStringLiteral("a web menu item");
            } else if (roll < 80) {
                const QString letter = randomLetter();
                f->typeInto("txtNextLetter", letter);
                f->press(QStringLiteral("\n"));
                lastAction = QStringLiteral("letter '%1'").arg(letter);
                // A letter that loses the round is the last miss written.
                if (inPlay && word().isEmpty() && f->dialogsShown.value(0) == u"frmYouLose")
                    context.wrongAtEnd = wrongBefore + letter;
            } else {
                const QString guess = randomGuess();
                auto *box = control<QLineEdit>(&f->main(), "txtGuessWord");
                box->clear();
                f->typeInto("txtGuessWord", guess);
                if (!inPlay)
                    context.typedBetweenRounds = !box->text().isEmpty();
                const bool wrongGuess = inPlay && !guess.isEmpty() && guess.compare(word(), Qt::CaseInsensitive) != 0;
                f->press(QStringLiteral("\n"));
                context.wrongWordGuesses += wrongGuess;
                lastAction = QStringLiteral("guess '%1'").arg(guess);
            }
            ++plays;

            if (inPlay && word().isEmpty() || f->dialogsShown.size() > 0) {
                // The round ended in this play, perhaps with a new one laid from the dialog.
                const QString dialog = f->dialogsShown.value(0);
                f->dialogsShown.clear();
                context.ended = dialog == u"frmYouLose" ? Ended::Lost : Ended::Won;
                if (context.ended == Ended::Won || !lastAction.startsWith(u"letter"))
                    context.wrongAtEnd = wrongBefore;
                ++rounds;
            }
            if (!word().isEmpty() && (lastAction == u"Get New Word" || context.ended != Ended::No))
                context = RoundContext(); // a new round was laid, from the menu or a dialog
            checkInvariants(lastAction);
            if (QTest::currentTestFailed())
                return;
        }
        qInfo("%d rounds in %d plays; %lld pages captured", rounds, plays, qlonglong(fixture.browser.opened.size()));
        QVERIFY(plays > rounds);
    }
};

QTEST_MAIN(TestRandomRounds)
#include "tst_randomrounds.moc"
