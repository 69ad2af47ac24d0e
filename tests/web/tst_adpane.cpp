// The ad pane without a browser: when the browser may start, what happens when it cannot
// (one line, a white pane, no view) and what an empty pane offers the player (nothing: no
// menu, no drawing, only its place in the tab order). No test here starts WebEngine.
#include "web/adpane.h"
#include "web/panechecks.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <unistd.h>

using namespace qex;
using namespace qex::test;

namespace {

// The main window's surroundings of the pane: the client area, a box before it and one after
// it in the tab order, and the pane where the window puts it (larger than what shows).
struct Window {
    QWidget client;
    QLineEdit before{&client};
    AdPane *pane = new AdPane(&client);
    QLineEdit after{&client};

    explicit Window(bool browser)
    {
        client.setFixedSize(392, 516);
        before.setGeometry(10, 10, 100, 20);
        after.setGeometry(10, 40, 100, 20);
        pane->setObjectName(QStringLiteral("WebBrowser1"));
        pane->setGeometry(-2, 417, 413, 118);
        pane->setBrowserEnabled(browser);
        QWidget::setTabOrder(&before, pane);
        QWidget::setTabOrder(pane, &after);
        // Anything the pane lets through would reach the window: it must ask for no menu.
        client.setContextMenuPolicy(Qt::CustomContextMenu);
    }
    bool show()
    {
        client.show();
        QApplication::setActiveWindow(&client);
        return QTest::qWaitForWindowExposed(&client);
    }
};

QStringList messages;

void collect(QtMsgType, const QMessageLogContext &, const QString &message)
{
    messages << message;
}

} // namespace

class TestAdPane : public QObject
{
    Q_OBJECT

private slots:
    void init() { messages.clear(); }

    void sandboxRefusesRoot_data()
    {
        QTest::addColumn<bool>("root");
        QTest::addColumn<QStringList>("environment"); // NAME=value
        QTest::addColumn<QStringList>("arguments");   // after the program's name
        QTest::addColumn<bool>("refused");

        QTest::newRow("not root") << false << QStringList{} << QStringList{} << false;
        QTest::newRow("root, no switch") << true << QStringList{} << QStringList{} << true;
        QTest::newRow("root, sandbox variable") << true << QStringList{"QTWEBENGINE_DISABLE_SANDBOX=1"} << QStringList{} << false;
        QTest::newRow("root, sandbox variable set empty") << true << QStringList{"QTWEBENGINE_DISABLE_SANDBOX="} << QStringList{} << false;
        QTest::newRow("root, --no-sandbox alone in the flags")
            << true << QStringList{"QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox"} << QStringList{} << false;
        QTest::newRow("root, --no-sandbox among the flags")
            << true << QStringList{"QTWEBENGINE_CHROMIUM_FLAGS=--disable-background-networking  --no-sandbox --disable-gpu"}
            << QStringList{} << false;
        QTest::newRow("root, other flags") << true << QStringList{"QTWEBENGINE_CHROMIUM_FLAGS=--disable-background-networking"}
                                          << QStringList{} << true;
        QTest::newRow("root, a longer switch") << true << QStringList{"QTWEBENGINE_CHROMIUM_FLAGS=--no-sandboxing"}
                                              << QStringList{} << true;
        QTest::newRow("root, other variable") << true << QStringList{"QT_WEBENGINE_DISABLE_SANDBOX=1"} << QStringList{} << true;
        QTest::newRow("not root, other flags") << false << QStringList{"QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu"}
                                              << QStringList{} << false;
        QTest::newRow("root, argument after --webEngineArgs")
            << true << QStringList{} << QStringList{"--webEngineArgs", "--no-sandbox"} << false;
        QTest::newRow("root, argument without --webEngineArgs")
            << true << QStringList{} << QStringList{"--no-sandbox"} << true;
        QTest::newRow("root, argument before --webEngineArgs")
            << true << QStringList{} << QStringList{"--no-sandbox", "--webEngineArgs", "--disable-gpu"} << true;
        QTest::newRow("root, flags set: arguments do not count")
            << true << QStringList{"QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu"}
            << QStringList{"--webEngineArgs", "--no-sandbox"} << true;
    }
    void sandboxRefusesRoot()
    {
        QFETCH(bool, root);
        QFETCH(QStringList, environment);
        QFETCH(QStringList, arguments);
        QFETCH(bool, refused);
        QProcessEnvironment env(QProcessEnvironment::InheritFromParent);
        env.clear();
        env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin"));
        for (const QString &pair : environment)
            env.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
        QCOMPARE(AdPane::sandboxRefusesRoot(root, env, QStringList{QStringLiteral("qex-hangman")} + arguments), refused);
    }

    // Every reason the browser cannot start ends in one line and a white pane without a view,
    // and the browser is not tried again.
    void browserThatCannotStart_data()
    {
        QTest::addColumn<QString>("module");
        QTest::addColumn<QByteArray>("setter");
        QTest::addColumn<bool>("asRootWithSandbox");
        QTest::addColumn<QString>("why");

        const QString module; // the real ones
        const QByteArray setter;
        QTest::newRow("module missing") << QStringLiteral("../nowhere/qex-adbrowser.so") << setter << false
                                        << "/nowhere/qex-adbrowser.so is missing";
        QTest::newRow("no shared-context setter in Qt GUI")
            << module << QByteArray("qex_no_such_symbol") << false << "this Qt GUI library has no qex_no_such_symbol";
        QTest::newRow("as root with the sandbox on") << module << setter << true << "does not run as root";
    }
    void browserThatCannotStart()
    {
        QFETCH(QString, module);
        QFETCH(QByteArray, setter);
        QFETCH(bool, asRootWithSandbox);
        QFETCH(QString, why);
        QVERIFY(AdPane::isBuiltIn());
        if (asRootWithSandbox && geteuid() != 0)
            QSKIP("needs root");
        // Every other row gets past the root check; this one must not.
        const QByteArray sandbox = qgetenv("QTWEBENGINE_DISABLE_SANDBOX");
        const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        if (asRootWithSandbox) {
            qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
            qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        } else {
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        }
        AdPane::setBrowserModule(module);
        AdPane::setShareContextSetter(setter);
        const auto restore = qScopeGuard([&] {
            AdPane::setBrowserModule({});
            AdPane::setShareContextSetter({});
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", sandbox);
            if (sandbox.isNull())
                qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
            if (flags.isNull())
                qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
            qInstallMessageHandler(nullptr);
        });
        qInstallMessageHandler(collect);

        Window w(true);
        QSignalSpy created(w.pane, &AdPane::viewCreated);
        w.pane->navigate(QStringLiteral("http://127.0.0.1:9/qexAD.htm"));
        QVERIFY(w.show());
        QTRY_VERIFY_WITH_TIMEOUT(!messages.isEmpty(), 10000);
        // Repaints do not try again.
        w.pane->update();
        QTest::qWait(300);
        qInstallMessageHandler(nullptr);

        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.first().startsWith(QStringLiteral("The ad pane stays empty: ")), qPrintable(messages.first()));
        QVERIFY2(messages.first().contains(why), qPrintable(messages.first()));
        QVERIFY(!messages.first().contains(u'\n'));
        QVERIFY(!w.pane->view());
        QVERIFY(!w.pane->browser());
        QCOMPARE(created.size(), 0);
        QVERIFY(allWhite(w.pane->grab()));
        QCOMPARE(w.pane->navigations(), QStringList{QStringLiteral("http://127.0.0.1:9/qexAD.htm")});
    }

    // What the player can do with an empty pane: reach it with Tab, and nothing more. The
    // click goes through the window, as the player's does, so that Qt turns it into a request
    // for a menu.
    void emptyPaneOffersNothing()
    {
        Window w(false);
        QSignalSpy windowMenu(&w.client, &QWidget::customContextMenuRequested);
        QVERIFY(w.show());
        w.before.setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w.pane);
        QVERIFY(allWhite(w.pane->grab()));

        QTest::mouseClick(w.client.windowHandle(), Qt::RightButton, {}, w.pane->geometry().center());
        QApplication::processEvents();
        QVERIFY(!menuShown());
        QCOMPARE(windowMenu.size(), 0);
        QVERIFY(allWhite(w.pane->grab()));
        QCOMPARE(QApplication::focusWidget(), w.pane);

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), &w.after);
        QVERIFY(w.pane->navigations().isEmpty());
    }
};

QTEST_MAIN(TestAdPane)
#include "tst_adpane.moc"
