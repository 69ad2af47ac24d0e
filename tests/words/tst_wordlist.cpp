// The built-in list: every word at its index, the loaders' runs, and the entries players
// and tests rely on by index.
#include "words/quoteddefinitions.h"
#include "words/wordlist.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace qex;
using namespace qex::test;

class TestWordList : public QObject
{
    Q_OBJECT

private slots:
    // The reference holds the list as written down, a line per hundred indexes; any shift,
    // typo or lost entry in the data file shows up here.
    void everyWordMatchesTheReferenceList()
    {
        // QEX_TEST_DATA_DIR must expand to a string literal so that it joins the path at compile
        // time.
        QFile file(QStringLiteral(QEX_TEST_DATA_DIR "/words/reference-words.txt"));
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        // Each line must look like "Indexes 1 to 100: word, word." and must end with the full
        // stop. The words are split on a comma followed by a blank, so a phrase such as "Milky
        // Way" stays one item.
        const QRegularExpression line(QStringLiteral("^Indexes (\\d+) to (\\d+): (.*)\\.$"));
        int expectedFirst = 1;
        while (!file.atEnd()) {
            // chopped(1) removes the newline that readLine keeps.
            const QString text = QString::fromUtf8(file.readLine()).chopped(1);
            const auto match = line.match(text);
            QVERIFY2(match.hasMatch(), qPrintable(text));
            const int first = match.captured(1).toInt();
            const int last = match.captured(2).toInt();
            // The ranges must run on from each other with no gap or overlap. The loop ends by
            // requiring that the last range stops at words::kCount.
            QCOMPARE(first, expectedFirst);
            const QStringList listed = match.captured(3).split(QStringLiteral(", "));
            QCOMPARE(listed.size(), last - first + 1);
            for (int i = first; i <= last; ++i)
                QCOMPARE(word(i), listed.at(i - first));
            expectedFirst = last + 1;
        }
        QCOMPARE(expectedFirst, words::kCount + 1);
    }

    // The list was written down in four runs; the entries at their borders are the ones a
    // shifted or lost run would move first.
    void entriesAtTheBordersOfTheRuns_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("word");
        // These border indexes are also rows of the kept table, so a run that is shifted fails
        // both here and in the exact-definition checks.
        QTest::newRow("first") << 1 << "acrimonious";
        QTest::newRow("end of the first run") << 1163 << "reprehensible";
        QTest::newRow("start of the second run") << 1164 << "repressible";
        QTest::newRow("end of the second run") << 2329 << "deform";
        QTest::newRow("start of the third run") << 2330 << "deformity";
        QTest::newRow("end of the third run") << 3602 << "narrative";
        QTest::newRow("start of the fourth run") << 3603 << "narrator";
        QTest::newRow("last") << 4877 << "acrid";
    }

    void entriesAtTheBordersOfTheRuns()
    {
        QFETCH(int, number);
        QFETCH(QString, word);
        QCOMPARE(test::word(number), word);
        QVERIFY(!test::definition(number).isEmpty());
    }

    void wordsAreThreeToFifteenLettersAndBlanks()
    {
        // A word is letters in groups separated by single blanks, with no blank at either end.
        const QRegularExpression shape(QStringLiteral("^[A-Za-z]+( [A-Za-z]+)*$"));
        int longest = 0;
        for (int i = 1; i <= words::kCount; ++i) {
            QVERIFY2(shape.match(word(i)).hasMatch(), qPrintable(word(i)));
            QVERIFY2(word(i).size() >= 3 && word(i).size() <= 15, qPrintable(word(i)));
            longest = qMax(longest, int(word(i).size()));
        }
        // At least one word must reach 15, so the upper bound is actually used.
        QCOMPARE(longest, 15);
    }

    void onlyThreeWordsOccurTwice()
    {
        // Indexes are appended in ascending order, so each list compares directly with the
        // expected pairs. Copying into a QMap makes the comparison independent of hash order.
        QHash<QString, QList<int>> where;
        for (int i = 1; i <= words::kCount; ++i)
            where[word(i)] << i;
        QMap<QString, QList<int>> twice;
        for (auto it = where.cbegin(); it != where.cend(); ++it)
            if (it.value().size() > 1)
                twice.insert(it.key(), it.value());
        const QMap<QString, QList<int>> expected{
            {QStringLiteral("fragile"), {442, 443}},
            {QStringLiteral("invalid"), {711, 3232}},
            {QStringLiteral("resonance"), {1172, 4315}},
        };
        QCOMPARE(twice, expected);
        for (const auto &indexes : expected)
            QVERIFY(definition(indexes.at(0)) != definition(indexes.at(1)));
    }

    void quotedDefinitionsAreKeptExactly_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("definition");
        for (const auto &row : kQuotedDefinitions)
            QTest::addRow("%d %s", row.index, row.word) << row.index << QString::fromLatin1(row.word)
                                                         << QString::fromUtf16(row.definition);
    }

    void quotedDefinitionsAreKeptExactly()
    {
        QFETCH(int, index);
        QFETCH(QString, word);
        QFETCH(QString, definition);
        QCOMPARE(test::word(index), word);
        QCOMPARE(test::definition(index), definition);
    }

    void longestDefinitionIsRegents()
    {
        // The 103-character limit is pinned to regent's text. The loop then checks every entry,
        // kept ones included, against that same limit.
        QCOMPARE(definition(4242).size(), 103);
        for (int i = 1; i <= words::kCount; ++i)
            QVERIFY2(definition(i).size() <= 103, qPrintable(word(i)));
    }

    void onlyClassifyHoldsANonAsciiCharacter()
    {
        for (int i = 1; i <= words::kCount; ++i) {
            const bool ascii = std::all_of(definition(i).cbegin(), definition(i).cend(),
                                           [](QChar c) { return c.unicode() < 0x80; });
            // Only 2065, classify with its curly apostrophe, may hold a character at or above
            // 0x80. Every other entry must be ASCII throughout.
            QVERIFY2(ascii == (i != 2065), qPrintable(word(i)));
        }
    }
};

QTEST_GUILESS_MAIN(TestWordList)
#include "tst_wordlist.moc"
