// The word pick: every entry of the list equally likely, none outside it, picks in quick
// succession unrelated; the formula at its borders, and the real clock-seeded path.
#include "game/wordsource.h"

#include <QTest>

#include <cmath>
#include <vector>

using namespace qex;

namespace {

// A value of r in the middle of the interval that picks the entry.
float rFor(int number)
{
    return (float(number) - 0.5f) / float(words::kCount);
}

} // namespace

class TestWordSource : public QObject
{
    Q_OBJECT

private slots:
    void pickFormulaAtItsBorders_data()
    {
        QTest::addColumn<float>("r");
        QTest::addColumn<int>("index");
        QTest::newRow("zero gives the first entry") << 0.0f << 1;
        QTest::newRow("largest value below one gives the last") << std::nextafter(1.0f, 0.0f) << 4877;
        QTest::newRow("inside the first interval") << 0.0002f << 1;
        QTest::newRow("inside the second interval") << 0.000206f << 2;
        QTest::newRow("a half") << 0.5f << 2439;
    }

    void pickFormulaAtItsBorders()
    {
        QFETCH(float, r);
        QFETCH(int, index);
        QCOMPARE(pickEntryNumber(r), index);
    }

    void everyIndexCanBePicked()
    {
        for (int i = 1; i <= 4877; ++i)
            QCOMPARE(pickEntryNumber(rFor(i)), i);
    }

    void picksStayInsideTheList()
    {
        RandomWordSource source;
        for (int i = 0; i < 100000; ++i) {
            const int number = source.nextNumber();
            QVERIFY2(number >= 1 && number <= words::kCount, qPrintable(QString::number(number)));
        }
    }

    void anEntryComesWithItsOwnDefinition()
    {
        RandomWordSource source;
        for (int i = 0; i < 1000; ++i) {
            const WordEntry entry = source.nextEntry();
            QVERIFY(!entry.word.isEmpty());
            QVERIFY(entry.definition.startsWith(u' '));
        }
    }

    // Reseeding before every pick must not make picks in quick succession repeat.
    void backToBackPicksDiffer()
    {
        RandomWordSource source;
        int previous = 0, repeats = 0;
        const int picks = 2000;
        for (int i = 0; i < picks; ++i) {
            const int index = source.nextNumber();
            repeats += index == previous;
            previous = index;
        }
        // By chance about one pick in 4877 repeats its predecessor.
        QVERIFY2(repeats <= 5, qPrintable(QString::number(repeats)));
    }

    // Picks cover 1..4877 evenly: a chi-square statistic far below any failure of the seeding.
    void picksAreUniformOverTheList()
    {
        RandomWordSource source;
        const int bins = words::kCount;
        const int picks = bins * 20;
        std::vector<int> counts(bins + 1, 0);
        for (int i = 0; i < picks; ++i) {
            const int index = source.nextNumber();
            QVERIFY(index >= 1 && index <= bins);
            ++counts[std::size_t(index)];
        }
        const double expected = double(picks) / bins;
        double chi2 = 0;
        for (int i = 1; i <= bins; ++i)
            chi2 += (counts[std::size_t(i)] - expected) * (counts[std::size_t(i)] - expected) / expected;
        // 4876 degrees of freedom: mean 4876, standard deviation about 99. Ten deviations of
        // slack keeps a fair generator from ever failing while catching a clustered one.
        QVERIFY2(chi2 < 4876 + 10 * 99, qPrintable(QString::number(chi2)));
        QVERIFY2(chi2 > 4876 - 10 * 99, qPrintable(QString::number(chi2)));
    }
};

QTEST_GUILESS_MAIN(TestWordSource)
#include "tst_wordsource.moc"
