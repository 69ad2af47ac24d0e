// The web: every page a menu item or button opens, with its owner; score submission and
// its code; the ad pane's one request. The default browser is always captured.
#include "support/widgets.h"
#include "web/adpane.h"
#include "web/pages.h"
#include "web/scorecode.h"
#include "web/site.h"

#include <QMessageBox>
#include <QSignalSpy>

using namespace qex;
using namespace qex::test;

namespace {

const QString kRoot = QStringLiteral("http://www.qexhangman.example");

// Where each address went and on whose behalf, noted as it happens: a dialog owner is gone
// by the time the test looks.
struct Opened {
    QStringList addresses;
    QStringList owners;

    explicit Opened(Site &site)
    {
        QObject::connect(&site, &Site::urlOpened, &site, [this](const QString &address, QWidget *owner) {
            addresses << address;
            owners << (owner ? owner->objectName() : QStringLiteral("(none)"));
        });
    }
};

} // namespace

class TestWeb : public QObject
{
    Q_OBJECT

private slots:
    void siteRootIsAReservedExampleHost()
    {
        QCOMPARE(pages::siteRoot(), kRoot);
        QCOMPARE(pages::siteHost(), QStringLiteral("www.qexhangman.example"));
    }

    void scoreCodes_data()
    {
        QTest::addColumn<int>("score");
        QTest::addColumn<QString>("code"); // empty: cannot be sent
        QTest::newRow("0") << 0 << "W1015I0L0O0";
        QTest::newRow("3") << 3 << "W1021I0L21O3";
        QTest::newRow("9") << 9 << "W1033I0L63O9";
        QTest::newRow("10") << 10 << "W1035I9L70O10";
        QTest::newRow("12") << 12 << "W1039I11L84O12";
        QTest::newRow("100") << 100 << "W1215I99L700O100";
        QTest::newRow("4681, the largest") << 4681 << "W10377I4677L32767O4681";
        QTest::newRow("4682, 7S overflows") << 4682 << "";
        QTest::newRow("15877, 2S + 1015 overflows") << 15877 << "";
        QTest::newRow("16384, 2S overflows") << 16384 << "";
        QTest::newRow("32767") << 32767 << "";
        QTest::newRow("negative") << -1 << "";
    }

    void scoreCodes()
    {
        QFETCH(int, score);
        QFETCH(QString, code);
        const std::optional<QString> result = scoreCode(Integer(score));
        QCOMPARE(result.value_or(QString()), code);
    }

    void menuItemsOpenTheirPages_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("address");
        QTest::newRow("home page") << "MenuAbout" << kRoot;
        QTest::newRow("about the game") << "menuAboutQEXMan" << kRoot + "/hDetails.asp";
        QTest::newRow("high scores") << "menuHighScores" << kRoot + "/hGetScoreList.asp";
        QTest::newRow("how to play") << "menuHowToPlay" << kRoot + "/hHowToPlay.asp";
        QTest::newRow("what is the QEX") << "menuWhatIs" << kRoot + "/hWhatIsQEX.asp";
        QTest::newRow("ranking with score 0") << "MenuRanking" << kRoot + "/hGetScore.asp?score=W1015I0L0O0";
    }

    void menuItemsOpenTheirPages()
    {
        QFETCH(QString, action);
        QFETCH(QString, address);
        ProgramFixture f(1761);
        f.typeInto("txtNextLetter", QStringLiteral("a"));
        f.press(QStringLiteral("\n"));
        f.typeInto("txtNextLetter", QStringLiteral("q"));
        f.press(QStringLiteral("\n"));
        control<QLineEdit>(&f.main(), "txtGuessWord")->setText(QStringLiteral("arm"));
        Opened o(f.program->site());

        control<QAction>(&f.main(), action)->trigger();

        QCOMPARE(o.addresses, QStringList{address});
        QCOMPARE(o.owners, QStringList{"frmMain"});
        QCOMPARE(f.browser.opened, QList<QUrl>{QUrl(address)});
        // The round goes on untouched.
        QCOMPARE(boardPattern(&f.main()), QStringLiteral("a__a_a"));
        QCOMPARE(boxText(&f.main(), "txtWrongLetters"), QStringLiteral("q"));
        QCOMPARE(boxText(&f.main(), "txtGuessWord"), QStringLiteral("arm"));
        QCOMPARE(stagesShown(&f.main()), 2);
        QCOMPARE(f.state().Score, Integer(0));
        QCOMPARE(f.state().CurrentWord, QStringLiteral("armada"));
        QVERIFY(f.dialogsShown.isEmpty());
    }

    void dialogButtonsOpenTheirPages_data()
    {
        QTest::addColumn<bool>("lose");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("owner");
        // A win with 4 before it submits 5; a loss after 3 wins submits 3.
        QTest::newRow("win, submit") << false << "Command2" << kRoot + "/hGetScore.asp?score=W1025I0L35O5" << "frmMain";
        QTest::newRow("win, high scores") << false << "Command4" << kRoot + "/hGetScoreList.asp" << "frmYouWin";
        QTest::newRow("lose, submit") << true << "Command2" << kRoot + "/hGetScore.asp?score=W1021I0L21O3" << "frmMain";
        QTest::newRow("lose, high scores") << true << "Command4" << kRoot + "/hGetScoreList.asp" << "frmYouLose";
    }

    void dialogButtonsOpenTheirPages()
    {
        QFETCH(bool, lose);
        QFETCH(QString, button);
        QFETCH(QString, address);
        QFETCH(QString, owner);
        ProgramFixture f(1761);
        f.state().Score = lose ? 3 : 4;
        Opened o(f.program->site());
        bool stillOpen = false;
        QString wins;
        f.answer = [&](QDialog &d) {
            QTest::mouseClick(control(&d, button), Qt::LeftButton);
            QTest::mouseClick(control(&d, button), Qt::LeftButton); // again: the same page again
            stillOpen = d.isVisible();
            wins = caption(&d, "lblWinsInARow");
        };
        for (int i = 0; i < (lose ? 8 : 1); ++i) {
            control<QLineEdit>(&f.main(), "txtGuessWord")->setText(lose ? QStringLiteral("b") : QStringLiteral("armada"));
            f.main().Command2_Click();
        }
        QVERIFY(stillOpen);
        QCOMPARE(wins, QString::number(lose ? 3 : 5));
        QCOMPARE(o.addresses, (QStringList{address, address}));
        QCOMPARE(o.owners, (QStringList{owner, owner}));
        QCOMPARE(f.browser.opened.size(), 2);
        // Closing afterwards behaves as if nothing had been opened.
        QCOMPARE(int(f.state().Score), lose ? 0 : 5);
    }

    void repeatedSubmissionsOpenTheSameAddress()
    {
        ProgramFixture f(1);
        f.state().Score = 12;
        trigger(&f.main(), "MenuRanking");
        trigger(&f.main(), "MenuRanking");
        QCOMPARE(f.browser.opened, (QList<QUrl>{QUrl(kRoot + "/hGetScore.asp?score=W1039I11L84O12"),
                                               QUrl(kRoot + "/hGetScore.asp?score=W1039I11L84O12")}));
        QCOMPARE(f.state().ScoreCode, QStringLiteral("W1039I11L84O12"));
        f.state().Score = 3;
        trigger(&f.main(), "MenuRanking");
        QCOMPARE(f.state().ScoreCode, QStringLiteral("W1021I0L21O3"));
    }

    void scoresTooHighToEncodeAreNotSent_data()
    {
        QTest::addColumn<int>("score");
        QTest::newRow("4682") << 4682;
        QTest::newRow("32767") << 32767;
    }

    void scoresTooHighToEncodeAreNotSent()
    {
        QFETCH(int, score);
        ProgramFixture f(1);
        f.state().Score = Integer(score);
        QString message;
        f.answer = [&](QDialog &d) {
            if (auto *box = qobject_cast<QMessageBox *>(&d))
                message = box->text();
        };
        trigger(&f.main(), "MenuRanking");
        QVERIFY(f.browser.opened.isEmpty());
        QCOMPARE(f.dialogsShown, QStringList{"msgScoreTooHigh"});
        QCOMPARE(message, QStringLiteral("Scores above 4681 cannot be submitted."));
        QCOMPARE(f.state().CurrentWord, QStringLiteral("acrimonious"));
        QVERIFY(f.state().ScoreCode.isEmpty());
    }

    void adPaneGetsOneRequestAtStart()
    {
        ProgramFixture f(1);
        QCOMPARE(f.main().adPane()->navigations(), QStringList{kRoot + "/qexAD.htm"});
        QCOMPARE(f.main().adPane()->objectName(), QStringLiteral("WebBrowser1"));
        trigger(&f.main(), "menuGetNewWord");
        f.answer = [](QDialog &d) { QTest::mouseClick(control(&d, "Command1"), Qt::LeftButton); };
        control<QLineEdit>(&f.main(), "txtGuessWord")->setText(f.state().CurrentWord);
        f.main().Command2_Click();
        QCOMPARE(f.main().adPane()->navigations().size(), 1);
    }

    // Everything the program can open, gathered by using every item and button, is a page
    // of the site's table.
    void everyAddressIsAPageOfTheSite()
    {
        ProgramFixture f(1761);
        Opened o(f.program->site());
        for (const char *item : {"MenuAbout", "menuAboutQEXMan", "menuHighScores", "menuHowToPlay", "menuWhatIs", "MenuRanking"})
            trigger(&f.main(), item);
        f.answer = [](QDialog &d) {
            if (d.findChild<QWidget *>(QStringLiteral("Command2"))) {
                QTest::mouseClick(control(&d, "Command2"), Qt::LeftButton);
                QTest::mouseClick(control(&d, "Command4"), Qt::LeftButton);
            }
        };
        control<QLineEdit>(&f.main(), "txtGuessWord")->setText(QStringLiteral("armada"));
        f.main().Command2_Click();
        QStringList all = o.addresses;
        all << f.main().adPane()->navigations();
        const QRegularExpression table(QStringLiteral(
            "^http://www\\.qexhangman\\.example(|/hDetails\\.asp|/hGetScoreList\\.asp|/hHowToPlay\\.asp|"
            "/hWhatIsQEX\\.asp|/hGetScore\\.asp\\?score=W\\d+I\\d+L\\d+O\\d+|/qexAD\\.htm)$"));
        QCOMPARE(all.size(), 9);
        for (const QString &address : all)
            QVERIFY2(table.match(address).hasMatch(), qPrintable(address));
        QCOMPARE(QSet<QString>(all.begin(), all.end()).size(), 8); // the two submissions differ only by score
    }
};

QTEST_MAIN(TestWeb)
#include "tst_web.moc"
