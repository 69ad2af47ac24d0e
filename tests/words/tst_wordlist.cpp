// The built-in list: every word at its index, the loaders' runs, and the entries players
// and tests rely on by index.
#include "words/wordlist.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace qex;

class TestWordList : public QObject
{
    Q_OBJECT

private:
    WordArray words, definitions;

private slots:
    void initTestCase()
    {
        LoadWordList(words, definitions);
        MoreWords2(words, definitions);
        MoreWords3(words, definitions);
        MoreWords4(words, definitions);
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
            // Definitions stay empty only where words do, apart from entries still unwritten.
            if (!inRun)
                QVERIFY((*d)(i).isEmpty());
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
        const struct { int i; const char *w; const char16_t *d; } rows[] = {
            {1, "acrimonious", u" Full of bitterness"},
            {39, "Antarctic", u" Pertaining to the south pole or the regions near it"},
            {60, "archaic", u" Antiquated "},
            {151, "clement", u" Compassionate"},
            {169, "competitive", u" characterized by rivalry"},
            {442, "fragile", u" Easily broken"},
            {443, "fragile", u" Capable of being broken"},
            {526, "humane", u" Compassionate"},
            {711, "invalid", u" Having no force, weight, or cogency"},
            {994, "persuadable", u" capable of influencing to action by entreaty, statement, or anything that moves the "},
            {1012, "piteous", u" Compassionate"},
            {1163, "reprehensible", u" Censurable"},
            {1164, "repressible", u" Able to be kept under restraint or control"},
            {1172, "resonance", u" Able to reinforce sound by sympathetic vibrations"},
            {1484, "wry", u" Deviating from that which is proper or right"},
            {1485, "abase", u" To lower in position, estimation, or the like; degrade"},
            {1666, "ampersand", u" The character &; and"},
            {1771, "Artesian well", u" A very deep bored well - water rises due to underground pressure "},
            {2007, "caret", u" A sign (^) placed below a line, indicating where omitted words, etc, should be inserted"},
            {2065, "classify", u" To arrange in a class or classes on the basis of observed resemblance\u2019s and differences"},
            {2329, "deform", u" To disfigure"},
            {2330, "deformity", u" A disfigurement"},
            {3232, "invalid", u" One who is disabled by illness or injury"},
            {3453, "matter of fact", u" Something that has actual and undeniable existence or reality"},
            {3500, "Milky Way", u" The galaxy"},
            {3602, "narrative", u" An orderly continuous account of the successive particulars of an event"},
            {3603, "narrator", u" One who narrates anything"},
            {4242, "regent", u" One who is lawfully deputized to administer the government for the time being in the name of the ruler"},
            {4315, "resonance", u" The quality of being able to reinforce sound by sympathetic vibrations"},
            {4463, "Sol", u" The sun"},
            {4856, "zodiac", u" An imaginary belt encircling the heavens within which are the larger planets"},
            {4857, "abhorrent", u" Very repugnant; hateful"},
            {4875, "achromatic", u" Colorless "},
            {4877, "acrid", u" Harshly pungent or bitter"},
        };
        for (const auto &row : rows)
            QTest::addRow("%d %s", row.i, row.w) << row.i << QString::fromLatin1(row.w) << QString::fromUtf16(row.d);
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
