// The game against the maker's site: the site's own server on the loopback port of the
// configured site root, and the game with its real ad pane browser. The ad page shows in the
// part of the pane that the player sees, with no scroll bars, and its link opens the home
// page in the player's browser; every address the game's commands open is a page the site
// answers with 200, and the score pages name the streak they were sent for.
#include "support/programfixture.h"
#include "ui/application.h"
#include "ui/mainwindow.h"
#include "web/adbrowser.h"
#include "web/adpane.h"
#include "web/addresses.h"

#include "words/wordlist.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QRegion>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>
#include <optional>
#include <unistd.h>

using namespace qex;
using namespace qex::test;

namespace {

struct Answer {
    int status = 0;
    QByteArray body;
};

// A plain GET on loopback, straight to the site (no proxy), waited for.
Answer fetch(const QUrl &url)
{
    static QNetworkAccessManager network;
    network.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(10000);
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    if (!reply->isFinished())
        finished.wait(15000);
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
}

// The site's server on the site root's port, on a data directory of its own.
class Site
{
public:
    bool start(QString *why)
    {
        if (!m_data.isValid()) {
            *why = QStringLiteral("no temporary directory");
            return false;
        }
        const QUrl root(addresses::siteRoot());
        m_server.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        m_server.setReadChannel(QProcess::StandardError);
        m_server.start(QStringLiteral(QEX_SITE_PROGRAM),
                       {QStringLiteral("serve"), QStringLiteral("--listen"),
                        QStringLiteral("127.0.0.1:%1").arg(root.port()), QStringLiteral("--data"), m_data.path()});
        if (!m_server.waitForStarted()) {
            *why = m_server.errorString();
            return false;
        }
        const QUrl health(addresses::siteRoot() + QStringLiteral("/healthz"));
        for (int i = 0; i < 200 && m_server.state() == QProcess::Running; ++i) {
            if (fetch(health).status == 200)
                return true;
            QTest::qWait(50);
        }
        *why = QStringLiteral("the site did not answer on %1 (is the port taken?): %2")
                   .arg(addresses::siteRoot(), QString::fromLocal8Bit(m_server.readAllStandardError()));
        return false;
    }
    ~Site()
    {
        m_server.terminate();
        if (!m_server.waitForFinished(10000))
            m_server.kill();
        m_server.waitForFinished();
    }
    QString log() { return QString::fromLocal8Bit(m_server.readAllStandardError()); }

private:
    QTemporaryDir m_data;
    QProcess m_server;
};

QString outputDir()
{
    QDir().mkpath(QStringLiteral(QEX_OUTPUT_DIR));
    return QStringLiteral(QEX_OUTPUT_DIR);
}

// Runs a script in the pane's page and waits for its result.
QVariant js(AdPane *pane, const QString &script)
{
    auto result = std::make_shared<std::optional<QVariant>>();
    pane->browser()->runJavaScript(pane->view(), script, [result](const QVariant &v) { *result = v; });
    (void)QTest::qWaitFor([&] { return result->has_value(); }, 10000);
    return result->value_or(QVariant());
}

// Page metrics, in CSS pixels: the viewport, what scrolls, and the box around everything the
// page draws that means something (text, pictures, controls), each piece cut by the boxes of
// the elements that clip it.
constexpr char kMeasure[] = R"(function measure() {
    const s = document.scrollingElement;
    const clipped = (b, node) => {
        let l = b.left, t = b.top, r = b.right, btm = b.bottom;
        for (let e = node.parentElement; e; e = e.parentElement) {
            if (getComputedStyle(e).overflow === 'visible') continue;
            const c = e.getBoundingClientRect();
            l = Math.max(l, c.left + e.clientLeft); t = Math.max(t, c.top + e.clientTop);
            r = Math.min(r, c.left + e.clientLeft + e.clientWidth); btm = Math.min(btm, c.top + e.clientTop + e.clientHeight);
        }
        return {left: l, top: t, right: r, bottom: btm};
    };
    const boxes = [];
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let n = walker.nextNode(); n; n = walker.nextNode()) {
        if (!n.textContent.trim()) continue;
        const range = document.createRange(); range.selectNodeContents(n);
        for (const b of range.getClientRects()) boxes.push(clipped(b, n));
    }
    for (const e of document.body.querySelectorAll('img, svg, input, button, textarea, select'))
        for (const b of e.getClientRects()) boxes.push(clipped(b, e));
    const seen = boxes.filter(b => b.right > b.left && b.bottom > b.top);
    return [innerWidth, innerHeight, s.scrollWidth, s.scrollHeight, s.clientWidth, s.clientHeight,
            Math.floor(Math.min(...seen.map(b => b.left))), Math.floor(Math.min(...seen.map(b => b.top))),
            Math.ceil(Math.max(...seen.map(b => b.right))), Math.ceil(Math.max(...seen.map(b => b.bottom))),
            seen.length, devicePixelRatio];
}
)";

QRect drawn(const QVariantList &m)
{
    return QRect(QPoint(m[6].toInt(), m[7].toInt()), QPoint(m[8].toInt() - 1, m[9].toInt() - 1));
}

QString corners(const QRect &r)
{
    return QStringLiteral("(%1,%2)-(%3,%4)").arg(r.left()).arg(r.top()).arg(r.right() + 1).arg(r.bottom() + 1);
}

// The part of a widget that can be seen in its window, in the widget's own coordinates: its
// box, cut by every ancestor's box, less every sibling of it or of an ancestor stacked above.
QRegion seenPart(QWidget *widget, QStringList *coveredBy)
{
    QWidget *window = widget->window();
    const auto boxInWindow = [window](QWidget *w) {
        return QRect(w == window ? QPoint() : w->mapTo(window, QPoint()), w->size());
    };
    QRegion region(boxInWindow(widget));
    for (QWidget *w = widget; w != window; w = w->parentWidget()) {
        QWidget *parent = w->parentWidget();
        region &= boxInWindow(parent);
        const QObjectList siblings = parent->children();
        // Children are stacked in list order, the last on top.
        for (qsizetype i = siblings.indexOf(w) + 1; i < siblings.size(); ++i) {
            auto *sibling = qobject_cast<QWidget *>(siblings[i]);
            if (!sibling || sibling->isWindow() || !sibling->isVisible())
                continue;
            const QRect box = boxInWindow(sibling);
            if (region.intersects(box)) {
                *coveredBy << sibling->objectName();
                region -= box;
            }
        }
    }
    return region.translated(-boxInWindow(widget).topLeft());
}

} // namespace

class TestGameSite : public QObject
{
    Q_OBJECT

    std::unique_ptr<Site> m_site;

private slots:
    void initTestCase()
    {
        // Only ever this machine.
        QCOMPARE(QUrl(addresses::siteRoot()).host(), QStringLiteral("127.0.0.1"));
        if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        m_site = std::make_unique<Site>();
        QString why;
        QVERIFY2(m_site->start(&why), qPrintable(why));
    }
    void cleanupTestCase() { m_site.reset(); }

    // The game as it starts, with its browser: the site's ad page in the pane, all of it in
    // the part the player sees, nothing to scroll; its link goes to the player's browser.
    void adPageFitsWhatThePlayerSees()
    {
        UrlCatcher desktop;
        Services services;
        services.adBrowser = true;
        std::unique_ptr<Program> program = startUp(std::move(services));
        MainWindow &main = program->mainWindow();
        QApplication::setActiveWindow(&main);
        AdPane *pane = main.adPane();
        QTRY_VERIFY_WITH_TIMEOUT(pane->view() && pane->view()->isVisible(), 30000);
        QCOMPARE(pane->view()->property("url").toUrl(), QUrl(addresses::adPage()));
        QCOMPARE(pane->view()->geometry(), pane->rect());
        QTRY_COMPARE_WITH_TIMEOUT(js(pane, QStringLiteral("document.readyState + ' ' + document.fonts.status")).toString(),
                                  QStringLiteral("complete loaded"), 10000);

        QStringList coveredBy;
        const QRegion seen = seenPart(pane, &coveredBy);
        QCOMPARE(seen.rectCount(), 1);
        const QRect visible = seen.boundingRect();
        qInfo("Pane box %dx%d at (%d,%d) in the window; seen: %dx%d at (%d,%d) in the pane; covered by %s",
              pane->width(), pane->height(), pane->x(), pane->y(), visible.width(), visible.height(),
              visible.x(), visible.y(), qPrintable(coveredBy.join(u", ")));

        const QVariantList m = js(pane, QLatin1String(kMeasure) + QStringLiteral("measure()")).toList();
        QCOMPARE(m.size(), 12);
        const int innerWidth = m[0].toInt(), innerHeight = m[1].toInt();
        const QRect content = drawn(m);
        qInfo("Viewport %dx%d, scrolls %dx%d in %dx%d; content (%d,%d)-(%d,%d) from %d boxes",
              innerWidth, innerHeight, m[2].toInt(), m[3].toInt(), m[4].toInt(), m[5].toInt(),
              content.left(), content.top(), content.right() + 1, content.bottom() + 1, m[10].toInt());
        const QPixmap window = main.grab();
        QVERIFY(window.save(outputDir() + QStringLiteral("/game-with-ad.png")));
        QVERIFY(window.copy(visible.translated(pane->mapTo(&main, QPoint()))).save(outputDir() + QStringLiteral("/ad-seen.png")));

        QCOMPARE(m[11].toDouble(), 1.0);
        QCOMPARE(QSize(innerWidth, innerHeight), pane->size());
        // Nothing to scroll, so no scroll bar, either way.
        QVERIFY2(m[2].toInt() <= m[4].toInt() && m[3].toInt() <= m[5].toInt(), "the ad page scrolls");
        QCOMPARE(QSize(m[4].toInt(), m[5].toInt()), pane->size());
        QVERIFY(m[10].toInt() > 0);
        QVERIFY2(visible.contains(content),
                 qPrintable(QStringLiteral("content %1 is not inside the seen part %2").arg(corners(content), corners(visible))));

        // The word of the day changes daily: the longest words and definitions of the list, put
        // in the page in place of today's, must fit as well, and leave the word and the link in
        // sight.
        QList<int> byWord, byDefinition;
        for (int i = 1; i <= words::kCount; ++i)
            byWord << i, byDefinition << i;
        const auto longer = [](auto length) { return [length](int a, int b) { return length(a) > length(b); }; };
        std::stable_sort(byWord.begin(), byWord.end(), longer([](int i) { return words::entry(i).word.size(); }));
        std::stable_sort(byDefinition.begin(), byDefinition.end(),
                         longer([](int i) { return words::entry(i).definition.trimmed().size(); }));
        const QList<std::pair<int, int>> cases{{byWord[0], byDefinition[0]}, {byWord[1], byWord[1]},
                                               {byDefinition[1], byDefinition[1]}, {byWord[2], byDefinition[2]}};
        for (const auto &[wordFrom, definitionFrom] : cases) {
            const QString word = words::entry(wordFrom).word;
            const QString definition = words::entry(definitionFrom).definition.trimmed();
            const QString put = QStringLiteral(
                "(() => { const [w, d] = %1; const word = document.querySelector('.word'),"
                " definition = document.querySelector('.definition');"
                " if (!word || !definition) return []; word.textContent = w; definition.textContent = d; return measure(); })()")
                .arg(QString::fromUtf8(QJsonDocument(QJsonArray{word, definition}).toJson(QJsonDocument::Compact)));
            const QVariantList w = js(pane, put).toList();
            QVERIFY2(w.size() == 12, "the ad page has no .word or .definition");
            const QString what = QStringLiteral("%1 / %2 (%3 characters)").arg(word).arg(definitionFrom).arg(definition.size());
            QVERIFY2(w[2].toInt() <= w[4].toInt() && w[3].toInt() <= w[5].toInt(), qPrintable(what + QStringLiteral(": the page scrolls")));
            QVERIFY2(visible.contains(drawn(w)),
                     qPrintable(what + QStringLiteral(": content %1 is not inside %2").arg(corners(drawn(w)), corners(visible))));
            // The word starts in sight and the link is wholly in sight, to be clicked.
            const QVariantList parts = js(pane, QStringLiteral(
                "['.word', '.more a'].map(q => { const e = document.querySelector(q).getClientRects()[0];"
                " return [Math.floor(e.left), Math.floor(e.top), Math.ceil(e.right), Math.ceil(e.bottom)]; }).flat()")).toList();
            QCOMPARE(parts.size(), 8);
            QVERIFY2(visible.contains(QPoint(parts[0].toInt(), parts[1].toInt())), qPrintable(what + QStringLiteral(": the word is out of sight")));
            QVERIFY2(visible.contains(QRect(QPoint(parts[4].toInt(), parts[5].toInt()), QPoint(parts[6].toInt() - 1, parts[7].toInt() - 1))),
                     qPrintable(what + QStringLiteral(": the link is out of sight")));
        }
        QVERIFY(main.grab().copy(visible.translated(pane->mapTo(&main, QPoint())))
                    .save(outputDir() + QStringLiteral("/ad-seen-longest.png")));
        // Today's page again, for the link.
        QSignalSpy reloaded(pane->view(), SIGNAL(loadFinished(bool)));
        pane->browser()->load(pane->view(), QUrl(addresses::adPage()));
        QTRY_COMPARE_WITH_TIMEOUT(reloaded.size(), 1, 10000);
        QVERIFY(reloaded.first().first().toBool());
        QTRY_COMPARE_WITH_TIMEOUT(js(pane, QStringLiteral("document.readyState")).toString(), QStringLiteral("complete"), 10000);

        // The page's link, clicked where the player sees it, opens the home page in the
        // player's browser and leaves the pane on the ad page.
        const QVariantList link = js(pane, QStringLiteral(
            "(() => { const a = document.querySelector('a[href]'); if (!a) return [];"
            " const r = a.getClientRects()[0]; return [r.left + r.width / 2, r.top + r.height / 2]; })()")).toList();
        QCOMPARE(link.size(), 2);
        const QPoint at(link[0].toInt(), link[1].toInt());
        QVERIFY(visible.contains(at));
        QTest::mouseClick(main.windowHandle(), Qt::LeftButton, {}, pane->mapTo(&main, at));
        QTRY_COMPARE_WITH_TIMEOUT(desktop.opened.size(), 1, 10000);
        QUrl home = QUrl(addresses::home());
        home.setPath(QStringLiteral("/"));
        QUrl opened = desktop.opened.first();
        if (opened.path().isEmpty())
            opened.setPath(QStringLiteral("/"));
        QCOMPARE(opened, home);
        QCOMPARE(fetch(desktop.opened.first()).status, 200);
        QTest::qWait(500);
        QCOMPARE(pane->view()->property("url").toUrl(), QUrl(addresses::adPage()));
    }

    // Each command and dialog button that opens a page, used as a player uses it, opens one
    // the site answers; the score pages show the streak they carry.
    void everyCommandOpensAPageOfTheSite()
    {
        ProgramFixture f(Armada);
        const auto menus = {"MenuAbout", "menuAboutQEXMan", "menuHighScores", "menuHowToPlay", "menuWhatIs", "MenuRanking"};
        for (const char *item : menus)
            trigger(&f.main(), item);
        f.answer = [](QDialog &d) {
            QTest::mouseClick(control(&d, "Command2"), Qt::LeftButton);
            QTest::mouseClick(control(&d, "Command4"), Qt::LeftButton);
        };
        // A win: the streak is 1; then a loss after two more wins sends 3.
        f.play({"=armada"});
        f.winRounds(2);
        f.play({"=b", "=b", "=b", "=b", "=b", "=b", "=b", "=b"});
        QCOMPARE(f.dialogsShown, (QStringList{"frmYouWin", "frmYouLose"}));
        QCOMPARE(f.pagesOpened.size(), 6 + 2 + 2);

        QStringList streaks;
        for (const QString &address : std::as_const(f.pagesOpened)) {
            const Answer answer = fetch(QUrl(address));
            QVERIFY2(answer.status == 200, qPrintable(QStringLiteral("%1 answered %2").arg(address).arg(answer.status)));
            QVERIFY2(answer.body.contains("</html>") || answer.body.contains("</HTML>"), qPrintable(address));
            const QString page = QString::fromUtf8(answer.body);
            if (address.contains(QStringLiteral("/hGetScore.asp?score="))) {
                const QString streak = address.section(u'O', -1);
                streaks << streak;
                // One win is "1 win".
                const QString streakLine = QStringLiteral("A streak of %1 %2 in a row").arg(streak, streak == u"1" ? "win" : "wins");
                if (streak != u"0")
                    QVERIFY2(page.contains(streakLine)
                                 && page.contains(QStringLiteral("<form")),
                             qPrintable(address));
                else
                    QVERIFY2(!page.contains(QStringLiteral("<form")), qPrintable(address));
            }
        }
        QCOMPARE(streaks, (QStringList{"0", "1", "3"}));
    }
};

QTEST_MAIN(TestGameSite)
#include "tst_game_site.moc"
