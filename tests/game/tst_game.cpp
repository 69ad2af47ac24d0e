// Laying a round: the cells and underlines for each shape of word, the definition, and what a
// new word keeps and drops.
#include "engine/roundengine.h"
#include "support/fakeboard.h"

#include <QTest>

using namespace qex;
using namespace qex::test;

class TestRoundEngine : public QObject
{
    Q_OBJECT

    struct Fixture {
        GameState state;
        FakeBoard board;
        FixedRandom random;
        FakeDialogs dialogs;
        RoundEngine engine{state, board, random, dialogs};

        explicit Fixture(int firstIndex = 1)
        {
            random.values << rForIndex(firstIndex);
            engine.Form_Load(QStringLiteral("http://127.0.0.1:9/qexAD.htm"));
        }
        void lay(int index)
        {
            random.values << rForIndex(index);
            engine.GetNewWord();
        }
    };
    std::unique_ptr<Fixture> f;

private slots:
    void init() { f = std::make_unique<Fixture>(); }

    void startUpLaysTheFirstRound()
    {
        QCOMPARE(f->state.CurrentWord, QStringLiteral("acrimonious"));
        QCOMPARE(f->board.pattern(), QStringLiteral("___________"));
        QCOMPARE(f->board.definition, QStringLiteral("   Full of bitterness"));
        QCOMPARE(f->board.score, QStringLiteral("0"));
        QCOMPARE(f->state.Score, Integer(0));
        QCOMPARE(f->state.WrongStage, Integer(0));
        QVERIFY(f->board.wrong.isEmpty());
        QCOMPARE(f->board.stagesShown(), 0);
        QCOMPARE(f->board.navigations, QStringList{QStringLiteral("http://127.0.0.1:9/qexAD.htm")});
        QCOMPARE(f->random.reseeds, 1);
    }

    // The ad pane is pointed at its page after the first round and the score, before the
    // score is shown.
    void startUpStepsRunInOrder()
    {
        GameState state;
        state.Score = 7;
        FakeBoard board;
        FixedRandom random;
        random.values << rForIndex(3500);
        FakeDialogs dialogs;
        RoundEngine engine(state, board, random, dialogs);
        bool checked = false;
        board.onNavigate = [&] {
            checked = true;
            QCOMPARE(state.CurrentWord, QStringLiteral("Milky Way"));
            QCOMPARE(board.definition, QStringLiteral("   The galaxy"));
            QCOMPARE(state.Score, Integer(0));
            QVERIFY(board.score.isEmpty());
        };
        engine.Form_Load(QStringLiteral("http://127.0.0.1:9/qexAD.htm"));
        QVERIFY(checked);
        QCOMPARE(board.score, QStringLiteral("0"));
        QCOMPARE(board.navigations.size(), 1);
    }

    void cellsForEachShapeOfWord_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("pattern");
        QTest::newRow("blank of a phrase is a gap") << 3500 << "Milky Way" << "_____ ___";
        QTest::newRow("only the first blank is a gap") << 3453 << "matter of fact" << "______ _______";
        QTest::newRow("fifteen letters leave the last cell") << 4072 << "procrastination" << "_______________";
        QTest::newRow("three letters") << 766 << "lax" << "___";
    }

    void cellsForEachShapeOfWord()
    {
        QFETCH(int, index);
        QFETCH(QString, word);
        QFETCH(QString, pattern);
        f->lay(index);
        QCOMPARE(f->state.CurrentWord, word);
        QCOMPARE(f->board.pattern(), pattern);
        for (int i = 0; i < kBoardCells; ++i) {
            const bool gap = i < word.size() && word.at(i) == u' ' && word.indexOf(u' ') == i;
            QCOMPARE(f->board.underlines.at(std::size_t(i)), i < word.size() && !gap);
            QCOMPARE(f->board.cells.at(std::size_t(i)), gap ? QStringLiteral(" ") : QString());
        }
    }

    void newWordMidRoundKeepsScoreLastWordAndGuessText()
    {
        f->lay(766); // lax
        f->state.Score = 4;
        f->state.LastWord = QStringLiteral("armada");
        f->board.guessWord = QStringLiteral("laz");
        f->board.nextLetter = QStringLiteral("q");
        f->engine.Command1_Click(); // a miss: two strips, one wrong letter
        f->board.nextLetter = QStringLiteral("e");
        QCOMPARE(f->board.stagesShown(), 2);

        f->lay(1);
        QCOMPARE(f->state.Score, Integer(4));
        QCOMPARE(f->state.LastWord, QStringLiteral("armada"));
        QCOMPARE(f->board.guessWord, QStringLiteral("laz"));
        QCOMPARE(f->board.nextLetter, QStringLiteral("e"));
        QCOMPARE(f->board.stagesShown(), 0);
        QVERIFY(f->board.wrong.isEmpty());
        QCOMPARE(f->state.WrongStage, Integer(0));
        QCOMPARE(f->board.pattern(), QStringLiteral("___________"));
    }

    void everyPickReseedsFromTheClock()
    {
        const int before = f->random.reseeds;
        f->lay(10);
        f->lay(10);
        QCOMPARE(f->random.reseeds, before + 2);
        QCOMPARE(f->state.CurrentWord, QStringLiteral("aerial"));
    }
};

QTEST_GUILESS_MAIN(TestRoundEngine)
#include "tst_roundengine.moc"
