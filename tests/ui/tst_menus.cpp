// The pages the window opens: each menu item and each web button of the result dialogs asks
// for its own address on the configured site, on behalf of the right window, as often as it
// is used; a score too high to encode is never sent but explained; opening a page leaves the
// round as it was; the ad pane asks for its page once. The default browser is always caught.
#include "support/programfixture.h"
#include "web/adpane.h"
#include "web/addresses.h"

#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QRegularExpression>

using namespace qex;
using namespace qex::test;

namespace {

// Checks every address the program opens. The fixture records each page in pagesOpened, the window
// that asked in pageOwners, and each URL sent to the browser in f.urls.opened. Menu items are
// triggered by object name, and dialog buttons are clicked inside f.answer while the win or lose
// dialog is open. Each test then checks that the round or score stayed as it stood.
// kEightWrongWords loses a round, as in the lose rows.
const QStringList kEightWrongWords{"=b", "=b", "=b", "=b", "=b", "=b", "=b", "=b"};

// Turns address strings into QUrls in the same order, to compare with f.urls.opened.
QList<QUrl> urls(const QStringList &addresses)
{
    QList<QUrl> out;
    for (const QString &a : addresses)
        out << QUrl(a);
    return out;
}

} // namespace

class TestMenus : public QObject
{
    Q_OBJECT

private slots:
    void menuItemsOpenTheirPages_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("address");
        QTest::newRow("home page") << "MenuAbout" << addresses::siteRoot();
        QTest::newRow("about the game") << "menuAboutQEXMan" << addresses::siteRoot() + "/hDetails.asp";
        QTest::newRow("high scores") << "menuHighScores" << addresses::siteRoot() + "/hGetScoreList.asp";
        QTest::newRow("how to play") << "menuHowToPlay" << addresses::siteRoot() + "/hHowToPlay.asp";
        QTest::newRow("what is the QEX") << "menuWhatIs" << addresses::siteRoot() + "/hWhatIsQEX.asp";
        // MenuRanking is the only row whose address depends on the score, here 0 since no round
        // has been won.
        QTest::newRow("ranking with score 0") << "MenuRanking" << addresses::siteRoot() + "/hGetScore.asp?score=W1015I0L0O0";
    }

    void menuItemsOpenTheirPages()
    {
        QFETCH(QString, action);
        QFETCH(QString, address);
        ProgramFixture f(Armada);
        // A hit, a miss and an unsent guess make a round in progress whose every part can be
        // checked afterwards.
        f.play({"a", "q"});
        f.typeInto("txtGuessWord", QStringLiteral("arm"));

        trigger(&f.main(), qPrintable(action));

        // One page, one owner and one URL: each trigger opens its page once, on behalf of the main
        // window.
        QCOMPARE(f.pagesOpened, QStringList{address});
        QCOMPARE(f.pageOwners, QStringList{"frmMain"});
        QCOMPARE(f.urls.opened, QList<QUrl>{QUrl(address)});
        // The round goes on untouched.
        QCOMPARE(boardPattern(&f.main()), QStringLiteral("a__a_a"));
        QCOMPARE(boxText(&f.main(), "txtWrongLetters"), QStringLiteral("q"));
        QCOMPARE(boxText(&f.main(), "txtGuessWord"), QStringLiteral("arm"));
        QCOMPARE(stripsShown(&f.main()), 2);
        QCOMPARE(f.game().score(), 0);
        QCOMPARE(f.game().word(), QStringLiteral("armada"));
        QVERIFY(f.dialogsShown.isEmpty());
        // Playing d after the page shows that the round still takes input.
        f.play({"d"});
        QCOMPARE(boardPattern(&f.main()), QStringLiteral("a__ada"));
    }

    void dialogButtonsOpenTheirPages_data()
    {
        QTest::addColumn<bool>("lose");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("owner");
        // A win with 4 before it submits 5; a loss after 3 wins submits 3.
        QTest::newRow("win, submit") << false << "Command2" << addresses::siteRoot() + "/hGetScore.asp?score=W1025I0L35O5" << "frmMain";
        QTest::newRow("win, high scores") << false << "Command4" << addresses::siteRoot() + "/hGetScoreList.asp" << "frmYouWin";
        QTest::newRow("lose, submit") << true << "Command2" << addresses::siteRoot() + "/hGetScore.asp?score=W1021I0L21O3" << "frmMain";
        QTest::newRow("lose, high scores") << true << "Command4" << addresses::siteRoot() + "/hGetScoreList.asp" << "frmYouLose";
    }

    void dialogButtonsOpenTheirPages()
    {
        QFETCH(bool, lose);
        QFETCH(QString, button);
        QFETCH(QString, address);
        QFETCH(QString, owner);
        ProgramFixture f(Armada);
        // The streak is set before the deciding round. Clicking twice proves that each click opens
        // the page anew and that the dialog stays open, and Command3 then closes it.
        f.winRounds(lose ? 3 : 4);
        bool stillOpen = false;
        QString wins;
        f.answer = [&](QDialog &d) {
            QTest::mouseClick(control(&d, button), Qt::LeftButton);
            QTest::mouseClick(control(&d, button), Qt::LeftButton); // again: the same page again
            stillOpen = d.isVisible();
            wins = caption(&d, "lblWinsInARow");
            QTest::mouseClick(control(&d, "Command3"), Qt::LeftButton);
        };
        f.play(lose ? kEightWrongWords : QStringList{"=armada"});
        QVERIFY(stillOpen);
        QCOMPARE(wins, QString::number(lose ? 3 : 5));
        QCOMPARE(f.pagesOpened, (QStringList{address, address}));
        // Submissions are made on behalf of frmMain, and the high-score list on behalf of the
        // dialog itself.
        QCOMPARE(f.pageOwners, (QStringList{owner, owner}));
        QCOMPARE(f.urls.opened, urls({address, address}));
        // Closing afterwards behaves as if nothing had been opened.
        QCOMPARE(f.game().score(), lose ? 0 : 5);
        QVERIFY(!f.game().isRoundInPlay());
    }

    void repeatedSubmissionsOpenTheScoreOfTheMoment()
    {
        ProgramFixture f(Acrimonious);
        // Twelve wins, then two rankings at that score, a loss that clears it and three more wins.
        // The third page must carry the later score of 3.
        f.winRounds(12);
        trigger(&f.main(), "MenuRanking");
        trigger(&f.main(), "MenuRanking");
        f.answer = [](QDialog &d) { QTest::mouseClick(control(&d, "Command3"), Qt::LeftButton); };
        f.play(kEightWrongWords);
        f.winRounds(3);
        trigger(&f.main(), "MenuRanking");
        const QString scorePage = addresses::siteRoot() + "/hGetScore.asp?score=";
        const QStringList expected{scorePage + "W1039I11L84O12", scorePage + "W1039I11L84O12", scorePage + "W1021I0L21O3"};
        QCOMPARE(f.pagesOpened, expected);
        QCOMPARE(f.urls.opened, urls(expected));
    }

    void scoresTooHighToEncodeAreNotSent_data()
    {
        QTest::addColumn<int>("score");
        // 4682 is the first score past the limit the message names.
        QTest::newRow("4682") << 4682;
        QTest::newRow("32767") << 32767;
    }

    void scoresTooHighToEncodeAreNotSent()
    {
        QFETCH(int, score);
        ProgramFixture f(Acrimonious);
        f.winRounds(score);
        QString message;
        f.answer = [&](QDialog &d) {
            // f.answer sees every dialog, so only a QMessageBox fills message.
            if (auto *box = qobject_cast<QMessageBox *>(&d))
                message = box->text();
        };
        trigger(&f.main(), "MenuRanking");
        // Nothing reaches the browser or the page log, and the one dialog shown is the message
        // box.
        QVERIFY(f.urls.opened.isEmpty());
        QVERIFY(f.pagesOpened.isEmpty());
        QCOMPARE(f.dialogsShown, QStringList{"msgScoreTooHigh"});
        QCOMPARE(message, QStringLiteral("Scores above 4681 cannot be submitted."));
        QCOMPARE(f.game().word(), QStringLiteral("acrimonious"));
        QCOMPARE(f.game().score(), score);
    }

    void highestSubmittableScoreIsSent()
    {
        ProgramFixture f(Acrimonious);
        // 4681, the limit itself, must still be sent, with no dialog.
        f.winRounds(4681);
        trigger(&f.main(), "MenuRanking");
        QCOMPARE(f.pagesOpened, QStringList{addresses::siteRoot() + "/hGetScore.asp?score=W10377I4677L32767O4681"});
        QVERIFY(f.dialogsShown.isEmpty());
    }

    void adPaneGetsOneRequestAtStart()
    {
        ProgramFixture f(Acrimonious);
        // The ad pane is the WebBrowser1 control, and its one navigation happens at start-up.
        QCOMPARE(f.main().adPane()->navigations(), QStringList{addresses::siteRoot() + "/qexAD.htm"});
        QCOMPARE(f.main().adPane()->objectName(), QStringLiteral("WebBrowser1"));
        trigger(&f.main(), "menuGetNewWord");
        // A new word and a won round with its dialog must add no request to the pane.
        f.answer = [](QDialog &d) { QTest::mouseClick(control(&d, "Command1"), Qt::LeftButton); };
        f.play({"=acrimonious"});
        QCOMPARE(f.dialogsShown, QStringList{"frmYouWin"});
        QCOMPARE(f.main().adPane()->navigations().size(), 1);
    }

    // Everything the program can open, gathered by using every item and button, is a page
    // of the site's table.
    void everyAddressIsAPageOfTheSite()
    {
        ProgramFixture f(Armada);
        // Six menu items, two dialog buttons and the pane's start-up page make the 9 addresses
        // counted below.
        for (const char *item : {"MenuAbout", "menuAboutQEXMan", "menuHighScores", "menuHowToPlay", "menuWhatIs", "MenuRanking"})
            trigger(&f.main(), item);
        f.answer = [](QDialog &d) {
            QTest::mouseClick(control(&d, "Command2"), Qt::LeftButton);
            QTest::mouseClick(control(&d, "Command4"), Qt::LeftButton);
        };
        f.play({"=armada"});
        QStringList all = f.pagesOpened;
        all << f.main().adPane()->navigations();
        // Anchored at both ends: the escaped site root, then one of the known paths or nothing for
        // the home page. Score digits may vary.
        const QRegularExpression table(
            u'^' + QRegularExpression::escape(addresses::siteRoot())
            + QStringLiteral("(|/hDetails\\.asp|/hGetScoreList\\.asp|/hHowToPlay\\.asp|"
                             "/hWhatIsQEX\\.asp|/hGetScore\\.asp\\?score=W\\d+I\\d+L\\d+O\\d+|/qexAD\\.htm)$"));
        QCOMPARE(all.size(), 9);
        for (const QString &address : all)
            QVERIFY2(table.match(address).hasMatch(), qPrintable(address));
        QCOMPARE(QSet<QString>(all.begin(), all.end()).size(), 8); // the two submissions differ only by score
        // f.urls.opened holds the eight pages from the items and buttons, without the pane's
        // request. The one address repeated in the set count is the high-score list, opened from
        // the menu and from the win dialog.
        QCOMPARE(f.urls.opened.size(), 8);
    }

    // Without access keys in the captions, F10 opens the menu bar at Game; the arrows move
    // through the bar and the items, Enter chooses, Escape leaves.
    void theMenusWorkFromTheKeyboard()
    {
        ProgramFixture f(Armada);
        f.nextWord(Lax);
        // No menu is active before F10.
        QVERIFY(f.main().menuBar()->activeAction() == nullptr);
        pressKey(Qt::Key_F10);
        QAction *active = f.main().menuBar()->activeAction();
        QVERIFY(active);
        QCOMPARE(active->menu()->objectName(), QStringLiteral("menuGame"));
        QVERIFY(QApplication::activePopupWidget());
        // It opens with its first item highlighted, to the eye as to assistive technology.
        auto *game = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(game);
        QCOMPARE(game->activeAction(), game->actions().constFirst());
        QTRY_VERIFY(game->isVisible());
        // grab() returns device pixels, so face scales the item's logical position by
        // devicePixelRatioF, sampling 4 pixels in from the item's left at its vertical middle.
        const QImage shown = game->grab().toImage();
        const auto face = [&](int item) {
            const QRect r = game->actionGeometry(game->actions().at(item));
            return shown.pixelColor(int((r.left() + 4) * game->devicePixelRatioF()),
                                    int(r.center().y() * game->devicePixelRatioF()));
        };
        // Item 0 shows the active highlight; items 1 and 2 are not highlighted and share one
        // background.
        QCOMPARE(face(0), game->palette().color(QPalette::Active, QPalette::Highlight));
        QVERIFY(face(1) != face(0));
        QCOMPARE(face(1), face(2));

        // Right and Left move across the bar and switch the open menu.
        pressKey(Qt::Key_Right);
        QCOMPARE(f.main().menuBar()->activeAction()->menu()->objectName(), QStringLiteral("MenuHelp"));
        pressKey(Qt::Key_Left);
        QCOMPARE(f.main().menuBar()->activeAction()->menu()->objectName(), QStringLiteral("menuGame"));

        // The menu opens at its first item, Get New Word; Down and Up move, Enter chooses: a
        // new word, and the menu closes.
        auto activeItem = [] { return static_cast<QMenu *>(QApplication::activePopupWidget())->activeAction()->objectName(); };
        QCOMPARE(activeItem(), QStringLiteral("menuGetNewWord"));
        pressKey(Qt::Key_Down);
        QCOMPARE(activeItem(), QStringLiteral("MenuRanking"));
        pressKey(Qt::Key_Up);
        QCOMPARE(activeItem(), QStringLiteral("menuGetNewWord"));
        pressKey(Qt::Key_Return);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        // Lax was queued with nextWord at the start, so Enter on Get New Word lays it: three
        // letters, three underscores.
        QCOMPARE(f.game().word(), QStringLiteral("lax"));
        QCOMPARE(boardPattern(&f.main()), QStringLiteral("___"));

        pressKey(Qt::Key_F10);
        QVERIFY(QApplication::activePopupWidget());
        pressKey(Qt::Key_Escape);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        // Using the menus from the keyboard opens no page.
        QVERIFY(f.urls.opened.isEmpty());
    }
};

QTEST_MAIN(TestMenus)
#include "tst_menus.moc"
