// The web, without windows: every page's address on the configured site root, the score
// code and the scores that cannot be sent, and addresses handed to the default browser (which
// a test always catches) with the window they are opened for.
#include "support/urlcatcher.h"
#include "web/addresses.h"
#include "web/scorecode.h"
#include "web/urlopener.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

using namespace qex;
using namespace qex::test;

class TestWeb : public QObject
{
    Q_OBJECT

private slots:
    // The root is fixed when the program is built: http:// and a host, no trailing slash.
    void theSiteRootIsAPlainHttpHost()
    {
        // Strict parsing rejects addresses that lenient parsing would quietly accept, so a
        // malformed root fails here rather than in a page load.
        const QUrl root(addresses::siteRoot(), QUrl::StrictMode);
        QVERIFY(root.isValid());
        QCOMPARE(root.scheme(), QStringLiteral("http"));
        QVERIFY(root.path().isEmpty());
        QVERIFY(!addresses::siteRoot().endsWith(u'/'));
        // The authority is the host with any port, so siteHost carries the port whenever the root
        // has one.
        QCOMPARE(addresses::siteHost(), root.authority());
        QCOMPARE(addresses::siteRoot(), QStringLiteral("http://") + addresses::siteHost());
    }

    void pageAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("path");
        // The home page is the root itself with an empty path, which is why the root must not end
        // in a slash.
        QTest::newRow("home page") << addresses::home() << "";
        QTest::newRow("about the game") << addresses::aboutGame() << "/hDetails.asp";
        QTest::newRow("high scores") << addresses::highScores() << "/hGetScoreList.asp";
        QTest::newRow("how to play") << addresses::howToPlay() << "/hHowToPlay.asp";
        QTest::newRow("what the test is") << addresses::whatIsQex() << "/hWhatIsQEX.asp";
        QTest::newRow("ad page") << addresses::adPage() << "/qexAD.htm";
        // The score code goes in as the query value unchanged; this code is the one the table
        // below gives for a score of 3.
        QTest::newRow("score page") << addresses::scorePage(QStringLiteral("W1021I0L21O3")) << "/hGetScore.asp?score=W1021I0L21O3";
    }

    void pageAddresses()
    {
        QFETCH(QString, address);
        QFETCH(QString, path);
        QCOMPARE(address, addresses::siteRoot() + path);
        QVERIFY(QUrl(address, QUrl::StrictMode).isValid());
    }

    void scoreCodes_data()
    {
        QTest::addColumn<int>("score");
        QTest::addColumn<QString>("code"); // empty: cannot be sent
        // The rows follow W = 1015 + 2S, I = S minus its leading digit, L = 7S and O = S; for 12
        // that is W1039, I11, L84, O12.
        QTest::newRow("0") << 0 << "W1015I0L0O0";
        QTest::newRow("3") << 3 << "W1021I0L21O3";
        QTest::newRow("9, the last with no leading digit to take") << 9 << "W1033I0L63O9";
        QTest::newRow("10") << 10 << "W1035I9L70O10";
        QTest::newRow("12") << 12 << "W1039I11L84O12";
        QTest::newRow("100") << 100 << "W1215I99L700O100";
        QTest::newRow("4681, the largest, 7S = 32767") << 4681 << "W10377I4677L32767O4681";
        // 7 × 4682 = 32774, one step past 32767, so this is the first score that has no code.
        QTest::newRow("4682, 7S would wrap") << 4682 << "";
        QTest::newRow("15877, 2S + 1015 would wrap") << 15877 << "";
        QTest::newRow("16384, 2S would wrap") << 16384 << "";
        QTest::newRow("32767, the top of the streak") << 32767 << "";
        QTest::newRow("negative, no leading digit") << -1 << "";
    }

    void scoreCodes()
    {
        QFETCH(int, score);
        QFETCH(QString, code);
        QCOMPARE(scoreCode(score).value_or(QString()), code);
        // Ties the constant to the table: every score from 0 up to it has a code and none above it
        // does, so the constant must stand where the table's codes stop.
        QCOMPARE(scoreCode(score).has_value(), score >= 0 && score <= kHighestSubmittableScore);
    }

    // The same score gives the same code: nothing accumulates between submissions.
    void aCodeDoesNotGrow()
    {
        // Two calls with the same score must agree, so any state kept from one call to the next
        // would show up here.
        QCOMPARE(scoreCode(12), scoreCode(12));
        QCOMPARE(*scoreCode(12), QStringLiteral("W1039I11L84O12"));
    }

    void anAddressGoesToTheDefaultBrowserWithItsOwner()
    {
        UrlCatcher browser;
        UrlOpener opener;
        QWidget owner;
        QSignalSpy opened(&opener, &UrlOpener::opened);
        opener.open(addresses::highScores(), &owner);
        // A null owner is accepted, and the address is still opened, in the order given.
        opener.open(addresses::home(), nullptr);
        QCOMPARE(browser.opened, (QList<QUrl>{QUrl(addresses::highScores()), QUrl(addresses::home())}));
        QCOMPARE(opened.size(), 2);
        // Each opened signal carries the address as text first and then the owner widget.
        QCOMPARE(opened.at(0).at(0).toString(), addresses::highScores());
        QCOMPARE(opened.at(0).at(1).value<QWidget *>(), &owner);
    }
};

// QTEST_MAIN makes a full QApplication, which the owner widget above needs.
QTEST_MAIN(TestWeb)
#include "tst_web.moc"
