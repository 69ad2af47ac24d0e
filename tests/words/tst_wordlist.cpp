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

private:
    WordArray words, definitions;

private slots:
    void initTestCase()
    {
        loadWholeList(words, definitions);
    }

    // The reference holds the list as written down, a line per hundred indexes; any shift,
    // typo or lost entry in the data file shows up here.
    void everyWordMatchesTheReferenceList()
    {
        QFile file(QStringLiteral(QEX_TEST_DATA_DIR "/words/reference-words.txt"));
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        const QRegularExpression line(QStringLiteral("^Indexes (\\d+) to (\\d+): (.*)\\.$"));
        int expectedFirst = 1;
        while (!file.atEnd()) {
            const QString text = QString::fromUtf8(file.readLine()).chopped(1);
            const auto match = line.match(text);
            QVERIFY2(match.hasMatch(), qPrintable(text));
            const int first = match.captured(1).toInt();
            const int last = match.captured(2).toInt();
            QCOMPARE(first, expectedFirst);
            const QStringList listed = match.captured(3).split(QStringLiteral(", "));
            QCOMPARE(listed.size(), last - first + 1);
            for (int i = first; i <= last; ++i)
                QCOMPARE(words(i), listed.at(i - first));
            expectedFirst = last + 1;
        }
        QCOMPARE(expectedFirst, kWordCount + 1);
    }

    void loadersFillExactlyTheirRuns_data()
    {
        QTest::addColumn<int>("loader");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<QString>("firstWord");
        QTest::addColumn<QString>("lastWord");
        QTest::newRow("LoadWordList") << 0 << 1 << 1163 << "acrimonious" << "reprehensible";
        QTest::newRow("MoreWords2") << 1 << 1164 << 2329 << "repressible" << "deform";
        QTest::newRow("MoreWords3") << 2 << 2330 << 3602 << "deformity" << "narrative";
        QTest::newRow("MoreWords4") << 3 << 3603 << 4877 << "narrator" << "acrid";
    }

    void loadersFillExactlyTheirRuns()
    {
        QFETCH(int, loader);
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(QString, firstWord);
        QFETCH(QString, lastWord);
        using Loader = void (*)(WordArray &, WordArray &);
        const Loader loaders[] = {LoadWordList, MoreWords2, MoreWords3, MoreWords4};
        auto w = std::make_unique<WordArray>();
        auto d = std::make_unique<WordArray>();
        loaders[loader](*w, *d);
        for (int i = 1; i <= kWordCapacity; ++i) {
            const bool inRun = i >= first && i <= last;
            QVERIFY2(!(*w)(i).isEmpty() == inRun, qPrintable(QString::number(i)));
            QVERIFY2(!(*d)(i).isEmpty() == inRun, qPrintable(QString::number(i)));
        }
        QCOMPARE((*w)(first), firstWord);
        QCOMPARE((*w)(last), lastWord);
    }

    void slotsBeyondTheListStayEmpty()
    {
        for (int i = kWordCount + 1; i <= kWordCapacity; ++i) {
            QVERIFY(words(i).isEmpty());
            QVERIFY(definitions(i).isEmpty());
        }
    }

    void wordsAreThreeToFifteenLettersAndBlanks()
    {
        const QRegularExpression shape(QStringLiteral("^[A-Za-z]+( [A-Za-z]+)*$"));
        int longest = 0;
        for (int i = 1; i <= kWordCount; ++i) {
            QVERIFY2(shape.match(words(i)).hasMatch(), qPrintable(words(i)));
            QVERIFY2(words(i).size() >= 3 && words(i).size() <= 15, qPrintable(words(i)));
            longest = qMax(longest, int(words(i).size()));
        }
        QCOMPARE(longest, 15);
    }

    void onlyThreeWordsOccurTwice()
    {
        QHash<QString, QList<int>> where;
        for (int i = 1; i <= kWordCount; ++i)
            where[words(i)] << i;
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
            QVERIFY(definitions(indexes.at(0)) != definitions(indexes.at(1)));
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
        QCOMPARE(words(index), word);
        QCOMPARE(definitions(index), definition);
    }

    void longestDefinitionIsRegents()
    {
        QCOMPARE(definitions(4242).size(), 103);
        for (int i = 1; i <= kWordCount; ++i)
            QVERIFY2(definitions(i).size() <= 103, qPrintable(words(i)));
    }

    void onlyClassifyHoldsANonAsciiCharacter()
    {
        for (int i = 1; i <= kWordCount; ++i) {
            const bool ascii = std::all_of(definitions(i).cbegin(), definitions(i).cend(),
                                           [](QChar c) { return c.unicode() < 0x80; });
            QVERIFY2(ascii == (i != 2065), qPrintable(words(i)));
        }
    }
};

QTEST_GUILESS_MAIN(TestWordList)
#include "tst_wordlist.moc"
