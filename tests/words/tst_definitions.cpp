// The definitions are the player's only hint. Every one we wrote keeps to the house rules:
// one leading blank, 5 to 103 characters, no trailing blank, no full stop, a small set of
// characters, and never the answer itself.
#include "words/quoteddefinitions.h"
#include "words/wordlist.h"

#include <QRegularExpression>
#include <QTest>

using namespace qex;
using namespace qex::test;

namespace {

// The rules a written definition keeps; returns the ones it breaks.
QStringList brokenRules(const QString &word, const QString &definition)
{
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9 &'(),\\-/:;]*$"));
    const QRegularExpression whole(QStringLiteral("(?<![A-Za-z])%1(?![A-Za-z])").arg(QRegularExpression::escape(word)),
                                   QRegularExpression::CaseInsensitiveOption);
    QStringList broken;
    if (definition.size() < 2 || definition.at(0) != u' ' || definition.at(1) == u' ')
        broken << QStringLiteral("one leading blank");
    if (definition.size() < 5 || definition.size() > 103)
        broken << QStringLiteral("length");
    if (definition.endsWith(u' '))
        broken << QStringLiteral("trailing blank");
    if (definition.contains(u'.'))
        broken << QStringLiteral("full stop");
    if (!allowed.match(definition).hasMatch())
        broken << QStringLiteral("characters");
    if (whole.match(definition).hasMatch())
        broken << QStringLiteral("gives the word away");
    return broken;
}

} // namespace

class TestDefinitions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCOMPARE(int(std::size(kQuotedDefinitions)), 34);
    }

    void everyEntryHasADefinitionWithOneLeadingBlank()
    {
        for (int i = 1; i <= words::kCount; ++i) {
            const QString d = definition(i);
            QVERIFY2(d.size() >= 2 && d.at(0) == u' ' && d.at(1) != u' ', qPrintable(word(i)));
        }
    }

    void writtenDefinitionsKeepTheRules()
    {
        QStringList broken;
        int written = 0;
        for (int i = 1; i <= words::kCount; ++i) {
            if (isQuoted(i))
                continue;
            ++written;
            const QStringList rules = brokenRules(word(i), definition(i));
            if (!rules.isEmpty())
                broken << QStringLiteral("%1 %2 (%3):%4").arg(i).arg(word(i), rules.join(u", "), definition(i));
        }
        QCOMPARE(written, words::kCount - 34);
        QVERIFY2(broken.isEmpty(), qPrintable(broken.join(u'\n')));
    }

    // The rules catch what they should.
    void rulesCatchBadHints_data()
    {
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("rule");
        QTest::newRow("the word itself") << " Lax and loose" << "gives the word away";
        QTest::newRow("the word in capitals") << " Not LAX at all" << "gives the word away";
        QTest::newRow("full stop") << " Loose." << "full stop";
        QTest::newRow("two leading blanks") << "  Loose" << "one leading blank";
        QTest::newRow("no leading blank") << "Loosely" << "one leading blank";
        QTest::newRow("trailing blank") << " Loose " << "trailing blank";
        QTest::newRow("quotation marks") << " \"Loose\"" << "characters";
        QTest::newRow("too short") << " Lo" << "length";
        QTest::newRow("too long") << " " + QString(103, u'a') << "length";
    }

    void rulesCatchBadHints()
    {
        QFETCH(QString, hint);
        QFETCH(QString, rule);
        QVERIFY(brokenRules(QStringLiteral("lax"), hint).contains(rule));
        QVERIFY(brokenRules(QStringLiteral("lax"), QStringLiteral(" Not strict; careless")).isEmpty());
        QVERIFY(brokenRules(QStringLiteral("lax"), QStringLiteral(" Relaxed about rules")).isEmpty()); // relaxed is not lax
    }

    void phrasesAreDefinedWithoutTheirWords_data()
    {
        QTest::addColumn<int>("index");
        QTest::newRow("free trade") << 2896;
        QTest::newRow("Gordian knot") << 2954;
        QTest::newRow("knight errant") << 3299;
    }

    void phrasesAreDefinedWithoutTheirWords()
    {
        QFETCH(int, index);
        for (const QString &part : word(index).split(u' '))
            QVERIFY2(!definition(index).contains(part, Qt::CaseInsensitive), qPrintable(definition(index)));
    }

    void wordsThatOccurTwiceKeepDifferentDefinitions()
    {
        for (const auto &[a, b] : {std::pair{442, 443}, std::pair{711, 3232}, std::pair{1172, 4315}}) {
            QCOMPARE(word(a), word(b));
            QVERIFY(definition(a) != definition(b));
        }
    }
};

QTEST_GUILESS_MAIN(TestDefinitions)
#include "tst_definitions.moc"
