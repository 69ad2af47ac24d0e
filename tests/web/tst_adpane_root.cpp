// The game started as root with the browser's sandbox on, which Chromium answers by ending
// the whole process: the game must not load the browser then, but play on with an empty pane
// and say why in one line. The real program is started, as a player would start it.
#include "web/adpane.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

class TestAdPaneAsRoot : public QObject
{
    Q_OBJECT

private slots:
    void playsOnWithAnEmptyPane_data()
    {
        QTest::addColumn<QString>("flags"); // QTWEBENGINE_CHROMIUM_FLAGS, or unset when null
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no switch at all") << QString() << QStringList{};
        QTest::newRow("browser flags without --no-sandbox") << "--disable-background-networking" << QStringList{};
        // WebEngine reads its switches among the arguments only after --webEngineArgs.
        QTest::newRow("--no-sandbox as the game's own argument") << QString() << QStringList{"--no-sandbox"};
    }
    void playsOnWithAnEmptyPane()
    {
        QFETCH(QString, flags);
        QFETCH(QStringList, arguments);
        QVERIFY(qex::AdPane::isBuiltIn());
        if (geteuid() != 0)
            QSKIP("needs root: only root meets the browser's refusal");

        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
        env.remove(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"));
        if (!flags.isNull())
            env.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), flags);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());

        QProcess game;
        game.setProcessEnvironment(env);
        QElapsedTimer sinceStart;
        sinceStart.start();
        game.start(QStringLiteral(QEX_PROGRAM), arguments);
        QVERIFY2(game.waitForStarted(), qPrintable(game.errorString()));
        const auto stop = qScopeGuard([&] {
            game.kill();
            game.waitForFinished();
        });
        QByteArray err;
        QTRY_VERIFY_WITH_TIMEOUT((err += game.readAllStandardError()).contains("ad pane")
                                     || game.state() != QProcess::Running, 30000);
        // Chromium would have ended it by now; five seconds after the start it must still run.
        QTest::qWait(int(qMax<qint64>(0, 5000 - sinceStart.elapsed())));
        QCOMPARE(game.state(), QProcess::Running);
        err += game.readAllStandardError();

        // The offscreen platform notes its own limits; everything else is the game's.
        QStringList lines = QString::fromLocal8Bit(err).split(u'\n', Qt::SkipEmptyParts);
        lines.removeAll(QStringLiteral("This plugin does not support propagateSizeHints()"));
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(QStringLiteral("The ad pane stays empty: ")), qPrintable(lines.first()));
        QVERIFY2(lines.first().contains(QStringLiteral("root")), qPrintable(lines.first()));
    }
};

QTEST_GUILESS_MAIN(TestAdPaneAsRoot)
#include "tst_adpane_root.moc"
