#pragma once

// The written definitions are in American spelling, like the words they define (tricolor,
// misbehavior). Each rule names one family of British forms. Where a family is open-ended
// (-our, -re, -ise) the rule matches the whole family and lists the American words that only
// look like it; the others name the British forms themselves.

#include <QRegularExpression>
#include <QStringList>

namespace qex::test {

struct SpellingRule {
    const char *name;
    QRegularExpression british; // matched against one whole word
    QRegularExpression american; // words that british matches but that are American too, if any
};

inline const QList<SpellingRule> &spellingRules()
{
    const auto whole = [](const char *pattern) {
        return QRegularExpression(QStringLiteral("^(?:%1)$").arg(QLatin1String(pattern)),
                                  QRegularExpression::CaseInsensitiveOption);
    };
    static const QList<SpellingRule> rules{
        // colour, favourite, honourable, armoury, behavioural, neighbourhood
        {"-our for -or",
         whole("\\w*our(?:s|ed|ing|ings|able|ably|ableness|ful|fully|fulness|less|lessly|lessness|ite|ites|itism|ism|"
               "ist|ists|istic|er|ers|y|ies|ier|iest|ily|iness|al|ally|ation|ations|ant|ants|ee|ees|hood|hoods|ly|"
               "liness|age|ages|some|way|ways|fast|blind)?"),
         whole("(?:\\w*(?:four|hour|your|tour|flour|sour)|our|(?:in|out|down)?pour|devour|dour|troubadour|pompadour|"
               "amour|paramour|velour|scour|lour|tambour|glamour|parkour|giaour|(?:en|dis)?cour)"
               "(?:s|ed|ing|ings|y|ly|ism|ist|ists|istic|er|ers|ier|iers|able|age|ages|some)?")},
        // centre, theatres: an -re after a consonant
        {"-re for -er", whole("\\w*[^aeiouy\\W]res?"),
         whole("\\w*acres?|mediocre|ogres?|lucre|\\w*genres?|cadres?|(?:com)?padres?|hombres?|chevres?|livres?|"
               "sucres?|involucres?|timbres?|macabre|\\w*rres?|oeuvres?|euchres?|chancres?|pre")},
        // centred, centrepiece, fibreglass, theatregoer, meagreness
        {"-re- for -er- in derived words",
         whole("\\w*(?:centr|fibr|theatr|metr|litr|spectr|sabr|sceptr|meagr|calibr|manoeuvr|mitr|sepulchr)"
               "(?:e(?:[a-rt-z]\\w*|s\\w+)|ed|ing|ings)|lustre(?:[a-rt-z]\\w*|s\\w+)|sombr(?:ely|eness)|"
               "(?:accoutr|reconnoitr)(?:ed|ing|er|ers)")},
        // recognise, organisation, practising, analysable; a vowel before -ise (raise, noise) and the
        // listed words are American
        {"-ise for -ize",
         whole("\\w+is(?:e|es|ed|ing|ingly|ation|ations|ational|ationally|er|ers|able|ably|ance|ant|ement)"),
         whole("(?:\\w*(?<!q)[aeiou]|\\w*w|\\w*(?:ad|de|re|super|impro|tele)v|(?:a|up|sun|moon|high)?r|"
               "\\w*(?:com|enter|sur|ap|re)pr|\\w*(?:con|pre|ex|in|circum|exer)c|"
               "(?:un)?(?:pre|pro|compro|de|sur|che|re)m|m|\\w*advert|chast|expert|mort|merchand|\\w*parad|"
               "\\w*franch|exorc|absc|cer|desp|treat|an|val|cr|ir|trell|d|marqu|v)"
               "is(?:e|es|ed|ing|ingly|ation|ations|ational|ationally|er|ers|able|ably|ance|ant|ement)")},
        // analyse, paralysing, catalyser (lyse itself, and the plural analyses, are American)
        {"-yse for -yze", whole("\\w+lys(?:e|ed|ing|ingly|er|ers|able)")},
        {"-ence for -ense", whole("\\w*(?:defen|offen|preten)c\\w*|licenc\\w*")},
        // travelled, jewellery, marvellous, councillor, medallist, skilful, fulfilment
        // (cancellation, medallion and totally are American)
        {"doubled or single l",
         whole("\\w*(?:travel|cancel|label|model|marvel|counsel|council|quarrel|fuel|level|rival|signal|total|equal|"
               "dial|duel|jewel|tunnel|revel|grovel|shovel|snivel|swivel|yodel|channel|funnel|pencil|panel|barrel|"
               "bevel|chisel|enamel|gravel|kennel|libel|pummel|spiral|tassel|towel|trowel|ravel|dishevel|cudgel|"
               "initial|medal|trial|weasel|victual|crenel)l(?:ed|ing|ings|ingly|er|ers|ist|ists|or|ors|orship|ous|"
               "ously|ousness|ery|ee)|woollens?|(?:wil|skil)ful\\w*|\\w*fulfil(?:s|ment|ments)?|instalments?|"
               "enrolments?|enrols?|distils|instils?|enthral(?:s|ment)?|appals?")},
        // catalogue, analogue (dialogue, prologue and pedagogue are American too)
        {"-ogue for -og", whole("catalogu\\w*|analogues?")},
        // anaemia, paediatric, foetus, oesophagus, aeroplane (aesthetic and archaeology are American too)
        {"ae and oe for e",
         whole("\\w*(?:aem|paed|foet|rrhoe|pnoea|manoeuv|mediaev|primaev|palae|gynaec|oedem|homoeo|anaest|"
               "aesthes|inaesth|ynaesth|encyclopaed|coeliac)\\w*|oesoph\\w*|oestr\\w*|oenolog\\w*|aetiolog\\w*|"
               "aeroplanes?|caesium|faec\\w*"),
         whole("daemon\\w*")},
        {"British forms of single words",
         whole("grey(?:s|er|est|ish|ness|ed|ing)?|chequ\\w*|\\w*judgements?|acknowledgements?|abridgements?|"
               "lodgements?|ageing|scepti\\w*|sulph\\w*|\\w*mould\\w*|moult\\w*|\\w*plough\\w*|\\w*draught\\w*|"
               "tyres?|kerb\\w*|gaol\\w*|\\w*grammes?|storeys?|pyjamas?|moustache\\w*|aluminium|\\w*spelt|"
               "\\w*learnt|dreamt|spoilt|artefacts?|enquir\\w*|connexions?|inflexions?|\\w*specialit\\w*|annexe|"
               "cos(?:y|ier|iest|ily|iness)|maths|liquorice|furores?|roubles?|groynes?|baulk\\w*|cyphe\\w*|"
               "waggon\\w*|queueing|eyries?|behov\\w*|almanacks?")},
        // The list's own choices where American usage allows both: disk, whiskey
        {"house forms", whole("discs?|whisky")},
    };
    return rules;
}

// The British forms in a text, each as "word (rule)".
inline QStringList britishSpellings(const QString &text)
{
    static const QRegularExpression wordPattern(QStringLiteral("[A-Za-z]+"));
    QStringList found;
    for (auto it = wordPattern.globalMatch(text); it.hasNext();) {
        const QString word = it.next().captured();
        for (const SpellingRule &rule : spellingRules()) {
            // A rule without American look-alikes has an empty pattern, which would match anything.
            const bool american = !rule.american.pattern().isEmpty() && rule.american.match(word).hasMatch();
            if (rule.british.match(word).hasMatch() && !american)
                found << QStringLiteral("%1 (%2)").arg(word, QLatin1String(rule.name));
        }
    }
    return found;
}

} // namespace qex::test
