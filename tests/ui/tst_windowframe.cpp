// The frames of the game's windows, as the program sets them up for any desktop: fixed sizes,
// the title-bar buttons each window asks for, the same icon as the desktop entry at every
// size, and no way into the maximised or full-screen state. check-desktop.sh reads the same
// from real window systems.
#include "support/programfixture.h"
#include "ui/resultdialog.h"

#include <QImage>
#include <QTest>
#include <QWindow>

using namespace qex;
using namespace qex::test;

class TestWindowFrame : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qex::describeApplication(); }

    // Title-bar buttons asked for: the main window minimises and closes; the dialogs only close.
    void buttonsAskedOfTheFrame_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<bool>("minimise");
        QTest::newRow("main window") << QStringLiteral("frmMain") << true;
        QTest::newRow("win dialog") << QStringLiteral("frmYouWin") << false;
        QTest::newRow("lose dialog") << QStringLiteral("frmYouLose") << false;
    }
    void buttonsAskedOfTheFrame()
    {
        QFETCH(QString, window);
        QFETCH(bool, minimise);
        ProgramFixture f;
        std::unique_ptr<ResultDialog> dialog;
        QWidget *w = &f.main();
        if (window != u"frmMain") {
            dialog = std::make_unique<ResultDialog>(window == u"frmYouWin" ? ResultDialog::Kind::Won
                                                                          : ResultDialog::Kind::Lost,
                                                    QStringLiteral("armada"), 3, &f.main());
            w = dialog.get();
            QCOMPARE(w->windowType(), Qt::Dialog);
        }
        QCOMPARE(w->objectName(), window);
        const Qt::WindowFlags flags = w->windowFlags();
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(flags & Qt::WindowTitleHint);
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(!(flags & Qt::WindowContextHelpButtonHint));
        QCOMPARE(bool(flags & Qt::WindowMinimizeButtonHint), minimise);
        QCOMPARE(w->minimumSize(), w->maximumSize());
    }

    // Asked for the maximised or the full-screen state, as a title bar's button or a window
    // manager may ask, each window stays as it was.
    void noGrowingState_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("state");
        for (const char *window : {"frmMain", "frmYouLose"}) {
            QTest::addRow("%s maximised", window) << QString::fromLatin1(window) << int(Qt::WindowMaximized);
            QTest::addRow("%s full screen", window) << QString::fromLatin1(window) << int(Qt::WindowFullScreen);
        }
    }
    void noGrowingState()
    {
        QFETCH(QString, window);
        QFETCH(int, state);
        ProgramFixture f;
        std::unique_ptr<ResultDialog> dialog;
        QWidget *w = &f.main();
        if (window == u"frmYouLose") {
            dialog = std::make_unique<ResultDialog>(ResultDialog::Kind::Lost, QStringLiteral("armada"), 0, &f.main());
            w = dialog.get();
            w->show();
        }
        QVERIFY(QTest::qWaitForWindowExposed(w));
        const QSize size = w->size();
        QWindow *handle = w->windowHandle();
        handle->setWindowStates(handle->windowStates() | Qt::WindowState(state));
        QCoreApplication::processEvents();
        QCOMPARE(int(handle->windowStates() & (Qt::WindowMaximized | Qt::WindowFullScreen)), 0);
        QVERIFY(!w->isMaximized() && !w->isFullScreen());
        QCOMPARE(w->size(), size);
    }

    // One icon family: the window offers the desktop entry's picture, pixel for pixel, at
    // every size the desktop asks for.
    void iconIsTheLaunchersAtEverySize()
    {
        ProgramFixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.main()));
        QTRY_VERIFY(!f.main().windowIcon().isNull());
        const QIcon icon = f.main().windowIcon();
        const QList<QSize> expected{{16, 16}, {32, 32}, {48, 48}, {64, 64}, {128, 128}, {256, 256}};
        QCOMPARE(icon.availableSizes(), expected);
        QCOMPARE(QApplication::windowIcon().availableSizes(), expected);
        for (const QSize &size : expected) {
            // Compared premultiplied, as a pixmap keeps it.
            const QImage launcher =
                QImage(QStringLiteral(QEX_TEST_DATA_DIR "/../src/ui/art/icon-%1.png").arg(size.width()))
                    .convertToFormat(QImage::Format_ARGB32_Premultiplied);
            QVERIFY2(!launcher.isNull(), qPrintable(QStringLiteral("icon-%1.png").arg(size.width())));
            const QImage shown = icon.pixmap(size, 1.0).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            QCOMPARE(shown.size(), size);
            QVERIFY2(shown == launcher, qPrintable(QStringLiteral("%1 px differs").arg(size.width())));
        }
    }

    // Decoding the icon's six sizes and handing them to the window system is no part of the
    // first frame: the window gets its icon once that frame is out, and from then on every
    // window has it, the dialogs too.
    void iconFollowsTheFirstFrame()
    {
        QGuiApplication::setWindowIcon(QIcon());
        ProgramFixture f;
        QVERIFY(f.main().isVisible());
        QVERIFY(f.main().windowIcon().isNull());
        QVERIFY(QTest::qWaitForWindowExposed(&f.main()));
        QTRY_COMPARE(f.main().windowIcon().availableSizes().size(), 6);
        QCOMPARE(f.main().windowHandle()->icon().availableSizes().size(), 6);
        ResultDialog dialog(ResultDialog::Kind::Won, QStringLiteral("acute"), 1, &f.main());
        QCOMPARE(dialog.windowIcon().availableSizes().size(), 6);
    }
};

QTEST_MAIN(TestWindowFrame)
#include "tst_windowframe.moc"
