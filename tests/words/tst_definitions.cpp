// The definitions are the player's only hint. Every one we wrote keeps to the house rules:
// one leading blank, 5 to 103 characters, no trailing blank, no full stop, a small set of
// characters, never the answer itself, American spelling, and a text of its own, so that a
// hint and the number of cells always pick out one word.
#include "words/britishspellings.h"
#include "words/quoteddefinitions.h"
#include "words/wordlist.h"

#include <QHash>
#include <QRegularExpression>
#include <QTest>

using namespace qex;
using namespace qex::test;

namespace {

// The rules a written definition keeps; returns the ones it breaks.
QStringList brokenRules(const QString &word, const QString &definition)
{
    // The allowed set is letters, digits, the blank and & ' ( ) , - / : ; with the hyphen escaped
    // so it is not read as a range. A full stop or quotation mark fails here; the full stop also
    // has its own rule below.
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9 &'(),\\-/:;]*$"));
    // Builds the pattern on each call because it depends on the word. The word is escaped, so a
    // blank or other character in it is matched literally. The lookarounds forbid only letters on
    // either side, so "lax" is found in " Not LAX at all" but not inside "Relaxed".
    const QRegularExpression whole(QStringLiteral("(?<![A-Za-z])%1(?![A-Za-z])").arg(QRegularExpression::escape(word)),
                                   QRegularExpression::CaseInsensitiveOption);
    QStringList broken;
    // The size check comes first so that at(1) is never read past the end. "  Loose" fails on its
    // second character and "Loosely" fails on its first.
    if (definition.size() < 2 || definition.at(0) != u' ' || definition.at(1) == u' ')
        broken << QStringLiteral("one leading blank");
    // The length includes the leading blank. " Lo" is 3, so it is too short, and " " plus 103
    // letters is 104, so it is too long.
    if (definition.size() < 5 || definition.size() > 103)
        broken << QStringLiteral("length");
    if (definition.endsWith(u' '))
        broken << QStringLiteral("trailing blank");
    if (definition.contains(u'.'))
        broken << QStringLiteral("full stop");
    // The pattern's * also matches an empty string, so an empty definition passes this rule and is
    // caught by the length and blank rules instead.
    if (!allowed.match(definition).hasMatch())
        broken << QStringLiteral("characters");
    if (whole.match(definition).hasMatch())
        broken << QStringLiteral("gives the word away");
    return broken;
}

// Two definitions read as one when they differ only in case, blanks or punctuation.
QString comparable(const QString &definition)
{
    // Lower-casing comes first so the class [^a-z0-9] need not list capitals. Each run of other
    // characters, including a non-ASCII apostrophe, becomes one blank before trimming. For
    // example, " To hate, intensely" and " to hate Intensely " both become "to hate intensely".
    static const QRegularExpression punctuationAndBlanks(QStringLiteral("[^a-z0-9]+"));
    return definition.toLower().replace(punctuationAndBlanks, QStringLiteral(" ")).trimmed();
}

// Holds the index together with copies of the word and definition, so the sharing check can also
// run on small lists built by hand in the tests.
struct Entry {
    int index;
    QString word;
    QString definition;
};

// Lists indexes 1 to words::kCount in ascending order. The grouping below keeps that order, so
// each group's first entry has its lowest index.
QList<Entry> allEntries()
{
    QList<Entry> entries;
    for (int i = 1; i <= words::kCount; ++i)
        entries.append({i, word(i), definition(i)});
    return entries;
}

// The groups of entries that read the same definition, as "index word, index word: text".
// With sameLength, only entries whose words have the same number of cells are grouped; they
// are the ones a player cannot tell apart. The groups in which every entry is exempt pass.
QStringList sharedDefinitions(const QList<Entry> &entries, bool sameLength, bool (*exempt)(int) = nullptr)
{
    // The key pairs a length with the normalised text. Without sameLength the length is always 0,
    // so only the text separates groups. Length counts every character of the word, blanks
    // included. QMap's ordering makes the report come out in the same order on every run.
    QMap<std::pair<qsizetype, QString>, QList<Entry>> groups;
    for (const Entry &e : entries)
        groups[{sameLength ? e.word.size() : 0, comparable(e.definition)}].append(e);
    QStringList shared;
    for (const QList<Entry> &group : std::as_const(groups)) {
        // A text held by one entry is not sharing, so single-entry groups are skipped.
        if (group.size() < 2)
            continue;
        // A null exempt exempts nothing. A group is passed only when every member is exempt, so a
        // written entry that copies a kept text is still reported.
        if (exempt && std::all_of(group.cbegin(), group.cend(), [&](const Entry &e) { return exempt(e.index); }))
            continue;
        QStringList who;
        for (const Entry &e : group)
            who << QStringLiteral("%1 %2").arg(e.index).arg(e.word);
        // The stored text keeps its leading blank after the colon, which gives, for example, "151
        // clement, 1012 piteous: Compassionate".
        shared << who.join(QStringLiteral(", ")) + QStringLiteral(":") + group.first().definition;
    }
    return shared;
}

} // namespace

class TestDefinitions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Pins the table at 34 rows, so a row that is dropped or added shows up here before the
        // count comparison in writtenDefinitionsKeepTheRules goes wrong.
        QCOMPARE(int(std::size(kQuotedDefinitions)), 34);
    }

    // The kept definitions stand letter for letter at their indexes, with their words.
    void quotedDefinitionsStandExactly_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("definition");
        int previous = 0;
        for (const QuotedDefinition &q : kQuotedDefinitions) {
            // Requiring a strictly increasing index also rules out duplicates, which the
            // written-entry count depends on. A failed QVERIFY2 returns from the data function, so
            // no rows after it are added.
            QVERIFY2(q.index > previous, "the table lists each index once, in order");
            previous = q.index;
            // Each row is named "index word", for example "1 acrimonious". fromUtf16 keeps the
            // non-ASCII apostrophe exact.
            QTest::addRow("%d %s", q.index, q.word)
                << q.index << QString::fromLatin1(q.word) << QString::fromUtf16(q.definition);
        }
    }

    void quotedDefinitionsStandExactly()
    {
        QFETCH(int, index);
        QFETCH(QString, word);
        QFETCH(QString, definition);
        // The test:: prefix is needed because the fetched QString word and definition hide the
        // helper functions of the same names.
        QCOMPARE(test::word(index), word);
        QCOMPARE(test::definition(index), definition);
    }

    void everyEntryHasADefinitionWithOneLeadingBlank()
    {
        for (int i = 1; i <= words::kCount; ++i) {
            const QString d = definition(i);
            // Applies the blank rule to every entry, kept ones included. The message names the
            // word that fails.
            QVERIFY2(d.size() >= 2 && d.at(0) == u' ' && d.at(1) != u' ', qPrintable(word(i)));
        }
    }

    void writtenDefinitionsKeepTheRules()
    {
        QStringList broken;
        int written = 0;
        for (int i = 1; i <= words::kCount; ++i) {
            // Kept entries are exempt because several break the written rules, for example "
            // Antiquated " with its trailing blank.
            if (isQuoted(i))
                continue;
            ++written;
            const QStringList rules = brokenRules(word(i), definition(i));
            if (!rules.isEmpty())
                broken << QStringLiteral("%1 %2 (%3):%4").arg(i).arg(word(i), rules.join(u", "), definition(i));
        }
        // This equals kCount minus 34 only when every table index lies between 1 and kCount. A row
        // with an index out of that range makes the count come out wrong.
        QCOMPARE(written, words::kCount - int(std::size(kQuotedDefinitions)));
        QVERIFY2(broken.isEmpty(), qPrintable(broken.join(u'\n')));
    }

    // The rules catch what they should.
    void rulesCatchBadHints_data()
    {
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("rule");
        // Every row is checked against the word "lax", so the first two rows test whole-word
        // matching in both mixed case and capitals.
        QTest::newRow("the word itself") << " Lax and loose" << "gives the word away";
        QTest::newRow("the word in capitals") << " Not LAX at all" << "gives the word away";
        QTest::newRow("full stop") << " Loose." << "full stop";
        QTest::newRow("two leading blanks") << "  Loose" << "one leading blank";
        QTest::newRow("no leading blank") << "Loosely" << "one leading blank";
        QTest::newRow("trailing blank") << " Loose " << "trailing blank";
        // A quotation mark is outside the allowed set, so it is reported under "characters".
        QTest::newRow("quotation marks") << " \"Loose\"" << "characters";
        QTest::newRow("too short") << " Lo" << "length";
        // The result is 104 characters, one more than the limit.
        QTest::newRow("too long") << " " + QString(103, u'a') << "length";
    }

    void rulesCatchBadHints()
    {
        QFETCH(QString, hint);
        QFETCH(QString, rule);
        // Uses contains rather than equality, because a hint may break more than the rule its row
        // is about.
        QVERIFY(brokenRules(QStringLiteral("lax"), hint).contains(rule));
        // These two lines check, on every row, that a clean hint passes all rules and that a word
        // merely containing "lax" between other letters is not reported.
        QVERIFY(brokenRules(QStringLiteral("lax"), QStringLiteral(" Not strict; careless")).isEmpty());
        QVERIFY(brokenRules(QStringLiteral("lax"), QStringLiteral(" Relaxed about rules")).isEmpty()); // relaxed is not lax
    }

    // Each definition picks out its word: no text serves two words of the same length, which
    // the player could not tell apart, and none serves two entries at all unless every entry
    // holding it is one of the kept definitions. The kept ones share one such text themselves
    // (clement and piteous, 7 letters each, are both " Compassionate"), and that is the only
    // sharing let through.
    void noTwoWordsOfOneLengthShareADefinition()
    {
        // Passing isQuoted lets the clement and piteous group through, because both of its entries
        // are kept.
        const QStringList shared = sharedDefinitions(allEntries(), true, isQuoted);
        QVERIFY2(shared.isEmpty(), qPrintable(shared.join(u'\n')));
    }

    void onlyTheKeptCompassionateIsSharedAtOneLength()
    {
        // With no exemption, exactly one same-length group remains. humane has six letters, so it
        // is not grouped with the two seven-letter words that share its text.
        const QStringList expected{QStringLiteral("151 clement, 1012 piteous: Compassionate")};
        QCOMPARE(sharedDefinitions(allEntries(), true), expected);
    }

    void noDefinitionIsShared()
    {
        // Across all lengths, the " Compassionate" group holds three kept entries (clement,
        // humane, piteous) and is exempt as a whole. Any other shared text fails.
        const QStringList shared = sharedDefinitions(allEntries(), false, isQuoted);
        QVERIFY2(shared.isEmpty(), qPrintable(shared.join(u'\n')));
    }

    // The two checks see copies through case, blanks and punctuation, and tell lengths apart.
    void sharingChecksCatchCopies_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("sameLengthShares");
        QTest::addColumn<bool>("anyShares");
        // detest and loathe both have six letters, so a copy shows in both checks. extol (5) and
        // laud (4) differ, so their copy shows only when lengths are ignored.
        QTest::newRow("same text, same length")
            << "detest| To hate intensely" << "loathe| To hate intensely" << true << true;
        QTest::newRow("case and a trailing blank")
            << "detest| To hate intensely" << "loathe| to hate Intensely " << true << true;
        QTest::newRow("punctuation") << "detest| To hate, intensely" << "loathe| To hate intensely;" << true << true;
        QTest::newRow("same text, other length")
            << "extol| To praise highly" << "laud| To praise highly" << false << true;
        QTest::newRow("distinct texts") << "detest| To dislike with a deep and lasting hatred"
                                        << "loathe| To feel intense disgust and hatred for" << false << false;
    }

    void sharingChecksCatchCopies()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, sameLengthShares);
        QFETCH(bool, anyShares);
        // Splitting on '|' keeps the definition's leading blank, as the stored definitions have.
        const QStringList a = first.split(u'|'), b = second.split(u'|');
        // The third entry is six letters with a text of its own. It joins no group, which checks
        // that it adds nothing to the count.
        const QList<Entry> entries{{1, a.at(0), a.at(1)},
                                   {2, b.at(0), b.at(1)},
                                   {3, QStringLiteral("others"), QStringLiteral(" Not like the rest")}};
        // At most one group can form from two entries, so each expected size is 1 or 0.
        QCOMPARE(sharedDefinitions(entries, true).size(), sameLengthShares ? 1 : 0);
        QCOMPARE(sharedDefinitions(entries, false).size(), anyShares ? 1 : 0);
        // A shared text of two kept entries may stay; one that a written entry copies may not.
        const auto firstTwoKept = [](int index) { return index <= 2; };
        const auto firstKept = [](int index) { return index == 1; };
        QCOMPARE(sharedDefinitions(entries, false, firstTwoKept).size(), 0);
        QCOMPARE(sharedDefinitions(entries, false, firstKept).size(), anyShares ? 1 : 0);
        QCOMPARE(sharedDefinitions(entries, true, firstTwoKept).size(), 0);
        QCOMPARE(sharedDefinitions(entries, true, firstKept).size(), sameLengthShares ? 1 : 0);
    }

    void writtenDefinitionsUseAmericanSpelling()
    {
        QStringList british;
        for (int i = 1; i <= words::kCount; ++i) {
            if (isQuoted(i))
                continue;
            // Kept entries are skipped. Each remaining definition's findings are joined after its
            // index and word.
            const QStringList found = britishSpellings(definition(i));
            if (!found.isEmpty())
                british << QStringLiteral("%1 %2: %3").arg(i).arg(word(i), found.join(u", "));
        }
        QVERIFY2(british.isEmpty(), qPrintable(british.join(u'\n')));
    }

    // Each rule catches its British forms and leaves the American ones, including the American
    // words that only look like the family.
    void spellingRulesTellBritishFromAmerican_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("british");
        QTest::addColumn<QString>("american");
        QTest::newRow("-our") << "-our for -or"
                              << "colour favourable Honour armoury behavioural humourless neighbourhood vapour"
                              << "color favorable honor armory behavioral four hours your tour pour sour flour "
                                 "devour contour amour glamour courage courier ours journey";
        QTest::newRow("-re") << "-re for -er" << "centre theatres fibre metre litre sombre spectre meagre calibre"
                             << "center theaters fiber meter acre massacre mediocre ogre genre timbre macabre bizarre "
                                "are there sure hatred sacred hundred";
        QTest::newRow("-re- derived") << "-re- for -er- in derived words"
                                      << "centred centring centrepiece fibreglass theatregoer meagreness reconnoitred"
                                      << "centered fiberglass theatergoer spectrum metric accoutrement sombrero";
        QTest::newRow("-ise") << "-ise for -ize"
                              << "recognise organisation criticised practising realising recognisable minimise "
                                 "sensitise relativise theorise memorising"
                              << "recognize organization criticized practicing raise praising noise bruise disguise "
                                 "wise otherwise advise revised supervising improvise rise arising surprise "
                                 "comprising enterprise exercise concise precise promise compromising premises "
                                 "advertisement chastise expertise franchise despise treatise merchandise "
                                 "paradise crises miser disable";
        QTest::newRow("-yse") << "-yse for -yze" << "analyse paralysing catalysed breathalyser analysable"
                              << "analyze paralyzing analyses lyse";
        QTest::newRow("-ence") << "-ence for -ense" << "defence offences pretence licence licenced defenceless"
                               << "defense offense pretense license licensed licentious fence science";
        QTest::newRow("double l") << "doubled or single l"
                                  << "travelled traveller cancelling jewellery marvellous councillor medallist "
                                     "unrivalled woollen skilful wilfully fulfilment instalment enrol instil appal"
                                  << "traveled traveler canceling jewelry marvelous councilor medalist unrivaled "
                                     "woolen skillful willfully fulfillment installment enroll instill appall "
                                     "cancellation medallion totally equally excelled compelled";
        QTest::newRow("-ogue") << "-ogue for -og" << "catalogue catalogued analogue"
                               << "catalog cataloged analog dialogue prologue pedagogue rogue";
        QTest::newRow("ae and oe") << "ae and oe for e"
                                   << "anaemic anaesthetic paediatric foetus oesophagus mediaeval oedema diarrhoea "
                                      "encyclopaedia aeroplane"
                                   << "anemic anesthetic pediatric fetus esophagus medieval maneuver shoestring canoe "
                                      "aesthetic archaeology daemon";
        QTest::newRow("single words") << "British forms of single words"
                                      << "grey greyish cheque judgement ageing sceptical sulphur mould smouldering "
                                         "plough draught tyre programme storey spelt learnt kilogramme"
                                      << "gray check judgment aging skeptical sulfur mold smoldering plow draft "
                                         "tire program programmed story spelled learned kilogram";
        QTest::newRow("house forms") << "house forms" << "disc discs whisky" << "disk disks whiskey discreet";
    }

    void spellingRulesTellBritishFromAmerican()
    {
        QFETCH(QString, rule);
        QFETCH(QString, british);
        QFETCH(QString, american);
        for (const QString &w : british.split(u' ')) {
            // Each British form is set inside a sentence with a leading blank, like a real
            // definition. It must give exactly one finding, written "form (rule)", so no other
            // rule may also fire on it.
            const QStringList found = britishSpellings(QStringLiteral(" Some %1 here").arg(w));
            const QStringList expected{QStringLiteral("%1 (%2)").arg(w, rule)};
            QVERIFY2(found == expected, qPrintable(QStringLiteral("%1: %2").arg(w, found.join(u", "))));
        }
        for (const QString &w : american.split(u' ')) {
            // Each American form is checked on its own and must give no finding at all.
            const QStringList found = britishSpellings(w);
            QVERIFY2(found.isEmpty(), qPrintable(found.join(u", ")));
        }
    }

    // In the run of adjectives, neophyte is a noun all the same, and is defined as one.
    void neophyteIsDefinedAsANoun()
    {
        QCOMPARE(word(883), QStringLiteral("neophyte"));
        // The text must open with the article and a blank, so a definition that merely begins with
        // "A" in another word does not pass.
        QVERIFY2(definition(883).startsWith(QStringLiteral(" A ")), qPrintable(definition(883)));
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
        // Each blank-separated part of the phrase is looked for as a plain substring, ignoring
        // case. This is stricter than the whole-word rule: the part may not appear even inside a
        // longer word.
        for (const QString &part : word(index).split(u' '))
            QVERIFY2(!definition(index).contains(part, Qt::CaseInsensitive), qPrintable(definition(index)));
    }

    void wordsThatOccurTwiceKeepDifferentDefinitions()
    {
        // These are the same three pairs that the word-list test finds repeated. Each pair must
        // name one word with two different texts.
        for (const auto &[a, b] : {std::pair{442, 443}, std::pair{711, 3232}, std::pair{1172, 4315}}) {
            QCOMPARE(word(a), word(b));
            QVERIFY(definition(a) != definition(b));
        }
    }
};

// Runs the tests with a core application and no GUI, which the string and regular-expression
// checks are enough for.
QTEST_GUILESS_MAIN(TestDefinitions)
#include "tst_definitions.moc"
