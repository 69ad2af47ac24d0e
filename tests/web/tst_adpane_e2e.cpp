// The ad pane end to end, against a page server of the test's own on the loopback address:
// one request for the ad page in a whole session, the page shown is the page served, and the
// game stays fully playable once the server is gone.
// Like the game, the test does not link Qt WebEngine, so WebEngine starts as it does in the
// game: late, from the pane's module. The view (a QWebEngineView) is reached by its
// signals' and properties' names.
#include "support/widgets.h"
#include "web/adbrowser.h"
#include "web/adpane.h"
#include "web/pages.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

using namespace qex;
using namespace qex::test;

namespace {

const QByteArray kAdPage = "<!doctype html><html><head><title>QEX ad</title></head>"
                           "<body><p id=\"qex-ad\">Served by the test</p></body></html>";

class PageServer : public QObject
{
    Q_OBJECT
public:
    QStringList log; // request paths, in order

    bool listen(quint16 port)
    {
        connect(&m_server, &QTcpServer::newConnection, this, &PageServer::serve);
        return m_server.listen(QHostAddress::LocalHost, port);
    }
    void stop() { m_server.close(); }
    int count(const QString &path) const { return int(log.count(path)); }

private:
    void serve()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                const QByteArray request = socket->readAll();
                const QList<QByteArray> words = request.left(request.indexOf('\r')).split(' ');
                const QString path = QString::fromLatin1(words.value(1));
                log << path;
                const bool ad = path == u"/qexAD.htm";
                const QByteArray body = ad ? kAdPage : QByteArray("not here");
                socket->write((ad ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n")
                              + QByteArray("Content-Type: text/html; charset=utf-8\r\nContent-Length: ")
                              + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                socket->disconnectFromHost();
            });
        }
    }

    QTcpServer m_server;
};

} // namespace

class TestAdPaneEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void oneRequestThePageServedAndPlayWithoutTheServer()
    {
        QVERIFY(AdPane::isBuiltIn());
        const QUrl root(pages::siteRoot());
        QCOMPARE(root.host(), QStringLiteral("127.0.0.1"));
        PageServer server;
        QVERIFY2(server.listen(quint16(root.port())),
                 qPrintable(QStringLiteral("port %1 on 127.0.0.1 is taken; this test needs it free").arg(root.port())));

        ProgramFixture f(1761);
        AdPane *pane = f.main().adPane();
        std::unique_ptr<QSignalSpy> loads;
        connect(pane, &AdPane::viewCreated, this,
                [&] { loads = std::make_unique<QSignalSpy>(pane->view(), SIGNAL(loadFinished(bool))); });
        QTRY_VERIFY_WITH_TIMEOUT(pane->view() != nullptr, 10000);
        QCOMPARE(pane->view()->metaObject()->className(), "QWebEngineView");
        QVERIFY(loads && loads->isValid());
        QTRY_COMPARE_WITH_TIMEOUT(loads->size(), 1, 20000);
        QVERIFY(loads->first().first().toBool());
        QCOMPARE(pane->view()->property("url").toUrl(), QUrl(pages::adPage()));
        QCOMPARE(pane->view()->geometry(), pane->rect());

        // The title and the text come from the page the test served.
        QTRY_COMPARE_WITH_TIMEOUT(pane->view()->property("title").toString(), QStringLiteral("QEX ad"), 10000);
        QString shown;
        pane->browser()->runJavaScript(pane->view(), QStringLiteral("document.getElementById('qex-ad').textContent"),
                                       [&](const QVariant &v) { shown = v.toString(); });
        QTRY_COMPARE_WITH_TIMEOUT(shown, QStringLiteral("Served by the test"), 10000);

        // Rounds, dialogs and new words do not navigate the pane again.
        f.answer = [](QDialog &d) { QTest::mouseClick(control(&d, "Command1"), Qt::LeftButton); };
        for (int i = 0; i < 5; ++i) {
            control<QLineEdit>(&f.main(), "txtGuessWord")->setText(f.state().CurrentWord);
            f.main().Command2_Click();
            trigger(&f.main(), "menuGetNewWord");
        }
        QTest::qWait(2000);
        QCOMPARE(server.count(QStringLiteral("/qexAD.htm")), 1);
        QCOMPARE(pane->navigations().size(), 1);

        // Without the server the game plays on.
        server.stop();
        const Integer score = f.state().Score;
        f.nextWord(766); // lax
        trigger(&f.main(), "menuGetNewWord");
        for (const char *letter : {"l", "a"}) {
            f.typeInto("txtNextLetter", QLatin1String(letter));
            f.press(QStringLiteral("\n"));
        }
        QCOMPARE(boardPattern(&f.main()), QStringLiteral("la_"));
        f.answer = [](QDialog &d) { QTest::mouseClick(control(&d, "Command3"), Qt::LeftButton); };
        f.typeInto("txtNextLetter", QStringLiteral("x"));
        f.press(QStringLiteral("\n"));
        QCOMPARE(f.state().Score, Integer(score + 1));
        QCOMPARE(caption(&f.main(), "lblScore"), QString::number(score + 1));
        QCOMPARE(server.count(QStringLiteral("/qexAD.htm")), 1);
    }
};

QTEST_MAIN(TestAdPaneEndToEnd)
#include "tst_adpane_e2e.moc"
