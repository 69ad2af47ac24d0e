// The ad pane with its real browser, against a page server of the test's own on the loopback
// address of the configured site root: the page shows once it has arrived and only then; a
// page that does not come leaves the pane plain white, with nothing to click, open or
// reload; the page's links work as the page says; and the real program starts without a
// word on stderr.
// Like the game, the test does not link Qt WebEngine: WebEngine starts as it does in the
// game, late, from the pane's module, and the view (a QWebEngineView) is reached by its
// signals' and properties' names.
#include "support/urlcatcher.h"
#include "web/adbrowser.h"
#include "web/adpane.h"
#include "web/addresses.h"
#include "web/panechecks.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>
#include <unistd.h>

using namespace qex;
using namespace qex::test;

#ifndef QEX_SITE_PROGRAM
#define QEX_SITE_PROGRAM "" // built without the site: its row is left out
#endif

namespace {

const QByteArray kAdPage = R"(<!doctype html><html><head><meta charset="utf-8"><title>QEX ad</title>
<style>body { margin: 0; font: 14px sans-serif; } p, a { display: block; margin: 0; height: 24px; }</style>
</head><body><p id="qex-ad">Served by the test</p>
<a id="same" href="/qexAD2.htm">More words</a>
<a id="new" href="/hDetails.asp" target="_blank">About the game</a>
<script>window.menus = 0; document.addEventListener('contextmenu', () => ++window.menus);
console.warn('A page may talk to its console; the player does not hear it.');</script>
</body></html>)";
const QByteArray kSecondPage = R"(<!doctype html><html><head><title>QEX ad 2</title></head>
<body><p id="qex-ad">The second page</p></body></html>)";

class PageServer : public QObject
{
    Q_OBJECT
public:
    enum Mode { Serve, NotFound, Drop };
    QStringList log;     // request paths, in order
    int connections = 0; // including those dropped

    explicit PageServer(Mode mode) : m_mode(mode) {}

    bool listen(quint16 port)
    {
        connect(&m_server, &QTcpServer::newConnection, this, &PageServer::serve);
        return m_server.listen(QHostAddress::LocalHost, port);
    }
    int count(const QString &path) const { return int(log.count(path)); }

private:
    void serve()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            ++connections;
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            if (m_mode == Drop) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                const QByteArray request = socket->readAll();
                const QList<QByteArray> words = request.left(request.indexOf('\r')).split(' ');
                const QString path = QString::fromLatin1(words.value(1));
                log << path;
                QByteArray body = "not here";
                if (m_mode == Serve && path == u"/qexAD.htm")
                    body = kAdPage;
                else if (m_mode == Serve && path == u"/qexAD2.htm")
                    body = kSecondPage;
                const bool found = body != "not here";
                socket->write((found ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n")
                              + QByteArray("Content-Type: text/html; charset=utf-8\r\nContent-Length: ")
                              + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                socket->disconnectFromHost();
            });
        }
    }

    Mode m_mode;
    QTcpServer m_server;
};

// The main window's surroundings of the pane: the client area, a box before it and one after
// it in the tab order, and the pane where the window puts it (larger than what shows).
struct Window {
    QWidget client;
    QLineEdit before{&client};
    AdPane *pane = new AdPane(&client);
    QLineEdit after{&client};
    std::unique_ptr<QSignalSpy> loads; // the view's loadFinished(bool)
    bool hiddenWhenCreated = false;

    Window()
    {
        client.setFixedSize(392, 516);
        before.setGeometry(10, 10, 100, 20);
        after.setGeometry(10, 40, 100, 20);
        pane->setObjectName(QStringLiteral("WebBrowser1"));
        pane->setGeometry(-2, 417, 413, 118);
        QWidget::setTabOrder(&before, pane);
        QWidget::setTabOrder(pane, &after);
        // Anything the pane lets through would reach the window: it must ask for no menu.
        client.setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(pane, &AdPane::viewCreated, pane, [this] {
            hiddenWhenCreated = pane->view()->isHidden();
            loads = std::make_unique<QSignalSpy>(pane->view(), SIGNAL(loadFinished(bool)));
        });
    }
    bool show()
    {
        client.show();
        QApplication::setActiveWindow(&client);
        return QTest::qWaitForWindowExposed(&client);
    }
    // A click as the player makes it: through the window, at a point of the pane.
    void click(Qt::MouseButton button, QPoint inPane)
    {
        QTest::mouseClick(client.windowHandle(), button, {}, pane->mapTo(&client, inPane));
    }
    // Runs a script in the page and waits for its result.
    QVariant js(const QString &script)
    {
        auto result = std::make_shared<std::optional<QVariant>>();
        pane->browser()->runJavaScript(pane->view(), script, [result](const QVariant &v) { *result = v; });
        QTest::qWaitFor([&] { return result->has_value(); }, 10000);
        return result->value_or(QVariant());
    }
    // Where the focus is: "before", "after", "pane", "page:" and the id of the page's focused
    // element, or "elsewhere".
    QString placeOf(const QWidget *widget)
    {
        if (widget == &before)
            return QStringLiteral("before");
        if (widget == &after)
            return QStringLiteral("after");
        if (widget == pane)
            return QStringLiteral("pane");
        if (widget && pane->isAncestorOf(widget))
            return QStringLiteral("page:") + js(QStringLiteral("document.activeElement ? document.activeElement.id : '?'")).toString();
        return QStringLiteral("elsewhere");
    }
    QString focusedPlace() { return placeOf(QApplication::focusWidget()); }
    QPoint centreOf(const char *id)
    {
        const QVariantList c = js(QStringLiteral("(() => { const r = document.getElementById('%1').getBoundingClientRect();"
                                                 " return [r.x + r.width / 2, r.y + r.height / 2]; })()")
                                      .arg(QLatin1String(id)))
                                   .toList();
        return c.size() == 2 ? QPoint(c[0].toInt(), c[1].toInt()) : QPoint(-1, -1);
    }
};

QUrl address(const QString &path)
{
    return QUrl(addresses::siteRoot() + path);
}

} // namespace

class TestAdPaneEndToEnd : public QObject
{
    Q_OBJECT

    quint16 port() const { return quint16(QUrl(addresses::siteRoot()).port()); }
    QString portTaken() const
    {
        return QStringLiteral("port %1 on 127.0.0.1 is taken; this test needs it free").arg(port());
    }

    QProcess m_xvfb;
    QString m_display;

private slots:
    void initTestCase()
    {
        QVERIFY(AdPane::isBuiltIn());
        // Only ever this machine.
        QCOMPARE(QUrl(addresses::siteRoot()).host(), QStringLiteral("127.0.0.1"));
        // As root the browser runs only without its sandbox; the pane would refuse otherwise.
        if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }

    void cleanupTestCase()
    {
        if (m_xvfb.state() != QProcess::NotRunning) {
            m_xvfb.terminate();
            m_xvfb.waitForFinished();
        }
    }

    void pageShowsOnlyOnceItArrives_data()
    {
        QTest::addColumn<int>("mode"); // PageServer::Mode, or -1: nothing listening
        QTest::addColumn<bool>("arrives");
        QTest::newRow("page served") << int(PageServer::Serve) << true;
        QTest::newRow("page not found") << int(PageServer::NotFound) << false;
        QTest::newRow("connection dropped") << int(PageServer::Drop) << false;
        QTest::newRow("nothing listening") << -1 << false;
    }
    void pageShowsOnlyOnceItArrives()
    {
        QFETCH(int, mode);
        QFETCH(bool, arrives);
        PageServer server(PageServer::Mode(qMax(mode, 0)));
        if (mode >= 0)
            QVERIFY2(server.listen(port()), qPrintable(portTaken()));

        Window w;
        QSignalSpy windowMenu(&w.client, &QWidget::customContextMenuRequested);
        w.pane->navigate(addresses::adPage());
        QVERIFY(w.show());
        QTRY_VERIFY_WITH_TIMEOUT(w.pane->view() != nullptr, 20000);
        QCOMPARE(w.pane->view()->metaObject()->className(), "QWebEngineView");
        QVERIFY(w.hiddenWhenCreated);
        QVERIFY(w.loads && w.loads->isValid());
        QTRY_COMPARE_WITH_TIMEOUT(w.loads->size(), 1, 30000);
        QCOMPARE(w.loads->first().first().toBool(), arrives);
        if (arrives)
            QCOMPARE(w.pane->view()->property("url").toUrl(), address(QStringLiteral("/qexAD.htm")));
        QCOMPARE(w.pane->view()->isVisible(), arrives);
        QCOMPARE(w.pane->view()->geometry(), w.pane->rect());

        w.before.setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (arrives) {
            // The page, from the page server, in the pane's place.
            QTRY_COMPARE_WITH_TIMEOUT(w.pane->view()->property("title").toString(), QStringLiteral("QEX ad"), 10000);
            QCOMPARE(w.js(QStringLiteral("document.getElementById('qex-ad').textContent")).toString(),
                     QStringLiteral("Served by the test"));
            QTRY_VERIFY_WITH_TIMEOUT(!allWhite(w.pane->grab()), 10000);
            QVERIFY(w.pane->isAncestorOf(QApplication::focusWidget()));
            // The page hears the right click; the browser adds no menu of its own.
            w.click(Qt::RightButton, w.centreOf("qex-ad"));
            QTRY_COMPARE_WITH_TIMEOUT(w.js(QStringLiteral("window.menus")).toInt(), 1, 10000);
        } else {
            // No error page of the browser behind the white either: nothing a key could operate.
            QCOMPARE(w.js(QStringLiteral("document.querySelector('#main-frame-error, #reload-button, #details-button')"
                                         " ? 'error page' : 'none'")).toString(),
                     QStringLiteral("none"));
            if (mode != PageServer::NotFound)
                QCOMPARE(w.js(QStringLiteral("'[' + (document.body ? document.body.innerText : '') + ']'")).toString(),
                         QStringLiteral("[]"));
            QVERIFY(allWhite(w.pane->grab()));
            QCOMPARE(QApplication::focusWidget(), w.pane);
            for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space, Qt::Key_F5})
                QTest::keyClick(QApplication::focusWidget(), key);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_R, Qt::ControlModifier);
            w.click(Qt::RightButton, QPoint(200, 50));
        }
        // Long enough for a menu, a reload or a second request to show.
        QTest::qWait(1500);
        QVERIFY(!menuShown());
        QCOMPARE(windowMenu.size(), 0);
        QCOMPARE(w.loads->size(), 1);
        QCOMPARE(w.pane->view()->isVisible(), arrives);
        if (!arrives)
            QVERIFY(allWhite(w.pane->grab()));
        if (mode == PageServer::Drop)
            QCOMPARE(server.connections, 1);
        else if (mode >= 0)
            QCOMPARE(server.count(QStringLiteral("/qexAD.htm")), 1);
        QCOMPARE(w.pane->navigations(), QStringList{addresses::adPage()});
    }

    // With a page shown, Tab leads from the box before the pane through the page's links to
    // the box after it, and Shift+Tab back the same way: the page is where the pane is.
    void tabGoesThroughThePageInThePanesPlace()
    {
        PageServer server(PageServer::Serve);
        QVERIFY2(server.listen(port()), qPrintable(portTaken()));
        Window w;
        w.pane->navigate(addresses::adPage());
        QVERIFY(w.show());
        QTRY_VERIFY_WITH_TIMEOUT(w.loads && w.loads->size() == 1, 30000);
        QVERIFY(w.pane->view()->isVisible());

        // Shift+Tab arrives as Backtab with Shift held, as a keyboard sends it.
        const auto walk = [&](Qt::Key key, QWidget *from, QWidget *to) {
            from->setFocus();
            QStringList walked;
            QString here = w.focusedPlace();
            while (here != w.placeOf(to) && walked.size() < 6) {
                QTest::keyClick(QApplication::focusWidget(), key,
                                key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
                // The page moves its focus in its own time.
                if (!QTest::qWaitFor([&] { return w.focusedPlace() != here; }, 5000))
                    break;
                here = w.focusedPlace();
                walked << here;
            }
            return walked;
        };
        QCOMPARE(walk(Qt::Key_Tab, &w.before, &w.after), (QStringList{"page:same", "page:new", "after"}));
        QCOMPARE(walk(Qt::Key_Backtab, &w.after, &w.before), (QStringList{"page:new", "page:same", "before"}));
    }

    // A link opens in the pane, and one meant for a window of its own goes to the player's
    // browser; a later page that does not come leaves the pane white again.
    void linksWorkAsThePageSays()
    {
        UrlCatcher desktop;
        PageServer server(PageServer::Serve);
        QVERIFY2(server.listen(port()), qPrintable(portTaken()));
        Window w;
        w.pane->navigate(addresses::adPage());
        QVERIFY(w.show());
        QTRY_VERIFY_WITH_TIMEOUT(w.loads && w.loads->size() == 1, 30000);
        QVERIFY(w.pane->view()->isVisible());

        w.click(Qt::LeftButton, w.centreOf("new"));
        QTRY_COMPARE_WITH_TIMEOUT(desktop.opened, QList<QUrl>{address(QStringLiteral("/hDetails.asp"))}, 10000);
        QCOMPARE(w.pane->view()->property("url").toUrl(), address(QStringLiteral("/qexAD.htm")));
        QVERIFY(!server.log.contains(QStringLiteral("/hDetails.asp")));

        w.click(Qt::LeftButton, w.centreOf("same"));
        QTRY_COMPARE_WITH_TIMEOUT(w.loads->size(), 2, 10000);
        QVERIFY(w.loads->at(1).first().toBool());
        QCOMPARE(w.pane->view()->property("url").toUrl(), address(QStringLiteral("/qexAD2.htm")));
        QTRY_COMPARE_WITH_TIMEOUT(w.pane->view()->property("title").toString(), QStringLiteral("QEX ad 2"), 10000);
        QVERIFY(w.pane->view()->isVisible());

        // The player had the page focused; a failed load gives the focus back to the pane.
        w.pane->view()->setFocus();
        w.pane->browser()->load(w.pane->view(), address(QStringLiteral("/gone.htm")));
        QTRY_COMPARE_WITH_TIMEOUT(w.loads->size(), 3, 10000);
        QVERIFY(!w.loads->at(2).first().toBool());
        QVERIFY(w.pane->view()->isHidden());
        QVERIFY(allWhite(w.pane->grab()));
        QCOMPARE(QApplication::focusWidget(), w.pane);
        QCOMPARE(desktop.opened.size(), 1);
        QCOMPARE(server.count(QStringLiteral("/qexAD.htm")), 1);
    }

    // The real program on a real display (a private X server) says nothing on stderr, whether
    // its page comes or not.
    void quietStart_data()
    {
        QTest::addColumn<int>("mode"); // PageServer::Mode, -1: nothing listening, -2: the site
        if (sizeof(QEX_SITE_PROGRAM) > 1)
            QTest::newRow("the site's page") << -2;
        QTest::newRow("page served") << int(PageServer::Serve);
        QTest::newRow("page not found") << int(PageServer::NotFound);
        QTest::newRow("connection dropped") << int(PageServer::Drop);
        QTest::newRow("nothing listening") << -1;
    }
    void quietStart()
    {
        QFETCH(int, mode);
        if (m_display.isEmpty()) {
            const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
            if (xvfb.isEmpty())
                QSKIP("needs Xvfb (package xvfb)");
            // It writes the number of the display it took, then serves no network.
            m_xvfb.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                                QStringLiteral("800x600x24")});
            QVERIFY(m_xvfb.waitForStarted());
            QTRY_VERIFY_WITH_TIMEOUT(m_xvfb.canReadLine(), 20000);
            m_display = QStringLiteral(":") + QString::fromLatin1(m_xvfb.readLine().trimmed());
        }
        PageServer server(PageServer::Mode(qMax(mode, 0)));
        if (mode >= 0)
            QVERIFY2(server.listen(port()), qPrintable(portTaken()));
        // The site's own server, as it runs for players, on a store of its own.
        QTemporaryDir siteData;
        QProcess site;
        const auto stopSite = qScopeGuard([&] {
            site.terminate();
            site.waitForFinished();
        });
        if (mode == -2) {
            site.start(QStringLiteral(QEX_SITE_PROGRAM), {QStringLiteral("serve"), QStringLiteral("--listen"),
                                                          QStringLiteral("127.0.0.1:%1").arg(port()),
                                                          QStringLiteral("--data"), siteData.path()});
            QVERIFY2(site.waitForStarted(), qPrintable(site.errorString()));
        }
        QByteArray siteLog;
        if (mode == -2)
            QTRY_VERIFY2_WITH_TIMEOUT((siteLog += site.readAllStandardError()).contains("serving"), qPrintable(portTaken()), 10000);

        // As a player's session has it; as root the sandbox is switched off the one way that
        // WebEngine does not announce.
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"QTWEBENGINE_DISABLE_SANDBOX", "QT_LOGGING_RULES", "QT_QPA_PLATFORM"})
            env.remove(QLatin1String(name));
        env.insert(QStringLiteral("DISPLAY"), m_display);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"),
                   QStringLiteral("--disable-background-networking") + (geteuid() == 0 ? " --no-sandbox" : ""));

        QProcess game;
        game.setProcessEnvironment(env);
        game.start(QStringLiteral(QEX_PROGRAM), QStringList{});
        QVERIFY2(game.waitForStarted(), qPrintable(game.errorString()));
        const auto stop = qScopeGuard([&] {
            game.kill();
            game.waitForFinished();
        });
        if (mode >= 0)
            QTRY_VERIFY_WITH_TIMEOUT(server.connections > 0, 30000);
        if (mode == -2) // the page and its style sheet
            QTRY_VERIFY_WITH_TIMEOUT((siteLog += site.readAllStandardError()).contains("GET /site.css 200"), 30000);
        // What follows the request (the page, or the failed load) has a few seconds to speak.
        QTest::qWait(mode != -1 ? 4000 : 8000);
        QCOMPARE(game.state(), QProcess::Running);
        QCOMPARE(QString::fromLocal8Bit(game.readAllStandardError()), QString());
        if (mode == PageServer::Serve || mode == PageServer::NotFound)
            QCOMPARE(server.count(QStringLiteral("/qexAD.htm")), 1);
        if (mode == -2) {
            siteLog += site.readAllStandardError();
            QCOMPARE(siteLog.count("GET /qexAD.htm 200"), 1);
        }
    }
};

QTEST_MAIN(TestAdPaneEndToEnd)
#include "tst_adpane_e2e.moc"
