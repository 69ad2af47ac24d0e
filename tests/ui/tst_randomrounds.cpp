// Three thousand random rounds played through the widgets: letters (blanks, digits, signs
// and letters of other scripts among them), right and wrong words, empty guesses, menu items
// and every way of leaving the result dialogs. After every play the window must show exactly
// what the game holds and the rules that always hold must hold. The seed is printed;
// QEX_TEST_SEED=<seed> replays a run.
#include "support/invariants.h"
#include "support/programfixture.h"

#include <QRandomGenerator>

using namespace qex;
using namespace qex::test;

class TestRandomRounds : public QObject
{
    Q_OBJECT

    QRandomGenerator rng;
    ProgramFixture *f = nullptr;
    RoundContext context;

    QString word() const { return f->game().word(); }

    // Queues a random entry of the list for the next word to be laid.
    void pick() { f->nextWord(1 + int(rng.bounded(words::kCount))); }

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
        if (caption(&d, "lblCorrectWord") != f->game().lastWord())
            QFAIL("the dialog does not name the word of the round");
        if (caption(&d, "lblWinsInARow") != QString::number(f->game().score()))
            QFAIL("the dialog does not show the streak");
        if (rng.bounded(4) == 0)
            QTest::mouseClick(control(&d, rng.bounded(2) ? "Command2" : "Command4"), Qt::LeftButton);
        static const char *const endings[] = {"Command1", "Command3", "close", "escape"};
        const char *how = endings[rng.bounded(4)];
        if (how == endings[0])
            pick();
        leaveDialog(d, QLatin1String(how));
        if (d.isVisible())
            QFAIL(qPrintable(QStringLiteral("the dialog stayed open after %1").arg(QLatin1String(how))));
    }

private slots:
    void invariantsHoldThroughRandomRounds()
    {
        const QByteArray fixed = qgetenv("QEX_TEST_SEED");
        const quint32 seed = fixed.isEmpty() ? QRandomGenerator::global()->generate() : fixed.toUInt();
        qInfo("seed %u (QEX_TEST_SEED=%u replays this run)", seed, seed);
        rng.seed(seed);
        ProgramFixture fixture(1 + int(rng.bounded(words::kCount)));
        f = &fixture;
        fixture.answer = [&](QDialog &d) { answerDialog(d); };

        int rounds = 0, plays = 0;
        QString lastAction = QStringLiteral("start-up");
        auto check = [&] {
            const QString broken = checkWindow(&f->main(), f->game(), context);
            if (!broken.isEmpty())
                QFAIL(qPrintable(QStringLiteral("%1 after %2 (word '%3', seed %4)").arg(broken, lastAction, word()).arg(seed)));
        };
        check();
        while (rounds < 3000 && !QTest::currentTestFailed()) {
            const bool inPlay = f->game().isRoundInPlay();
            const QString wordBefore = word();
            const QString missedBefore = boxText(&f->main(), "txtWrongLetters");
            QString missedIfLost = missedBefore;
            bool newWordFromMenu = false;
            const int roll = rng.bounded(100);
            if (roll < 3 || (!inPlay && roll < 40)) {
                pick();
                trigger(&f->main(), "menuGetNewWord");
                lastAction = QStringLiteral("Get New Word");
                newWordFromMenu = true;
            } else if (roll < 5) {
                trigger(&f->main(), rng.bounded(2) ? "menuHighScores" : "MenuRanking");
                lastAction = QStringLiteral("a web menu item");
            } else if (roll < 80) {
                const QString letter = randomLetter();
                f->play({letter});
                lastAction = QStringLiteral("letter '%1'").arg(letter);
                // A letter that loses the round is the last miss written.
                missedIfLost = missedBefore + letter;
            } else {
                const QString guess = randomGuess();
                f->play({u'=' + guess});
                lastAction = QStringLiteral("guess '%1'").arg(guess);
                if (!inPlay)
                    context.typedBetweenRounds = !guess.isEmpty();
                else if (!guess.isEmpty() && guess.compare(wordBefore, Qt::CaseInsensitive) != 0)
                    ++context.wrongWordGuesses;
            }
            ++plays;

            if (!f->dialogsShown.isEmpty()) {
                // The round ended in this play, perhaps with a new one laid from the dialog.
                QVERIFY2(inPlay, qPrintable(QStringLiteral("a dialog with no round in play, after %1").arg(lastAction)));
                QCOMPARE(f->dialogsShown.size(), 1);
                const bool lost = f->dialogsShown.takeFirst() == u"frmYouLose";
                context = RoundContext();
                context.ended = lost ? RoundEnd::Lost : RoundEnd::Won;
                context.missedAtEnd = lost ? missedIfLost : missedBefore;
                ++rounds;
            } else if (inPlay && !f->game().isRoundInPlay()) {
                QFAIL(qPrintable(QStringLiteral("the round ended without a dialog after %1").arg(lastAction)));
            }
            // A new round was laid, from the menu or from a dialog.
            if (newWordFromMenu || (f->game().isRoundInPlay() && context.ended != RoundEnd::None))
                context = RoundContext();
            check();
        }
        qInfo("%d rounds in %d plays; %lld pages caught", rounds, plays, qlonglong(fixture.urls.opened.size()));
        QCOMPARE(rounds, 3000);
        QVERIFY(plays > rounds);
    }
};

QTEST_MAIN(TestRandomRounds)
#include "tst_randomrounds.moc"
