// The finished windows as a player sees them: every control at its pixel rectangle, the
// stacking and the tab order (walked with Tab), the menus in order, fonts whose captions fit
// their boxes, and the pixels of the main window and of the figure as misses add strips.
#include "support/programfixture.h"
#include "web/addresses.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QMenu>
#include <QMenuBar>

using namespace qex;
using namespace qex::test;

namespace {

// Checks the main window and the win and lose dialogs against fixed pixel rectangles, stacking and
// Tab orders, menu contents, fonts and captured pixels. Each slot builds its own ProgramFixture,
// so no state passes between tests. Dialog checks run inside f.answer, which the fixture calls
// with the dialog that is shown, and endRound brings that dialog up. Pixel checks go through shot
// and figurePixels and compare against kWindow, the colour of the open client area.
const QRgb kWindow = qRgb(153, 204, 255);
// Eight plays that miss end a round in a loss: figureGrowsWithEveryMissAndEndsComplete shows eight
// misses bringing up frmYouLose.
const QStringList kEightWrongWords{"=b", "=b", "=b", "=b", "=b", "=b", "=b", "=b"};

QImage shot(MainWindow &main)
{
    // Converting to RGB32 makes pixel() return opaque values that compare equal to the qRgb
    // constants used throughout. Grabbing the central widget leaves the menu bar out, so image
    // coordinates match the controls' geometry in the client area.
    return main.centralWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Pixels of the figure's box that are not the window colour.
int figurePixels(const QImage &image)
{
    // The box is x 38 to 78 and y 6 to 145: the span of the sixteen Image1 strips (first top 6,
    // last 138 + 8 = 146). That is 41 by 140 pixels, the size of figure.png, and 0 means an empty
    // figure.
    int count = 0;
    for (int y = 6; y < 146; ++y)
        for (int x = 38; x < 79; ++x)
            count += image.pixel(x, y) != kWindow;
    return count;
}

bool fitsOnOneLine(const QLabel *label, const QString &text)
{
    const QFontMetrics metrics(label->font());
    return metrics.horizontalAdvance(text) <= label->contentsRect().width()
           && metrics.height() <= label->contentsRect().height() + 2;
}

// The widgets under root that set a font of their own, each with what is wrong with its font
// if anything: a font should name one installed family, the one that draws it. A family
// that is not installed, or any after the first, sends Qt to fontconfig for stand-ins, and
// that was once the slowest step of start-up.
QStringList ownFontFaults(const QWidget *root, int *count)
{
    // Static, so the installed families are read once per test process and shared by every call.
    static const QStringList installed = QFontDatabase::families();
    QStringList faults;
    *count = 0;
    for (const QWidget *w : root->findChildren<const QWidget *>()) {
        // Only widgets with WA_SetFont count; those that inherit a font from a parent are neither
        // counted nor checked.
        if (!w->testAttribute(Qt::WA_SetFont))
            continue;
        ++*count;
        const QFont font = w->font();
        // A fault is any of three: a family count other than one, a family absent from the
        // installed list (compared without case), or a resolved family that differs from the named
        // one (compared with case).
        if (font.families().size() != 1 || !installed.contains(font.family(), Qt::CaseInsensitive)
            || QFontInfo(font).family() != font.family())
            faults << QStringLiteral("%1 asks for %2, gets %3")
                          .arg(w->objectName(), font.families().join(u','), QFontInfo(font).family());
    }
    return faults;
}

// Plays a round to its end through the window, to bring up the win or the lose dialog.
void endRound(ProgramFixture &f, bool lose)
{
    // With an Armada fixture, "=armada" wins and kEightWrongWords loses, so one dialog follows, as
    // the callers check.
    f.play(lose ? kEightWrongWords : QStringList{"=armada"});
}

} // namespace

class TestLayout : public QObject
{
    Q_OBJECT

private slots:
    // geometry() is relative to the parent. Label1 and lblScore count from Picture5's corner and
    // LblDef from PicFooter's, which the start-up pixel test adds up as 74 + 12 and -1 + 26 = 25.
    // PicFooter and WebBrowser1 start left of 0, and WebBrowser1 ends at 411, past the 392-wide
    // client.
    void everyMainWindowControlSitsAtItsPixels_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("pixels");
        const struct { const char *name; QRect r; } rows[] = {
            {"Picture5", {74, 231, 109, 70}}, {"Command1", {254, 261, 31, 25}}, {"Command2", {339, 118, 31, 25}},
            {"txtWrongLetters", {196, 36, 173, 37}}, {"Picture1", {181, 11, 205, 73}},
            {"txtGuessWord", {195, 119, 139, 24}}, {"txtNextLetter", {216, 262, 28, 24}},
            {"PicFooter", {-1, 297, 393, 124}}, {"Picture2", {180, 86, 206, 78}}, {"Picture3", {2, 162, 387, 65}},
            {"WebBrowser1", {-2, 417, 413, 118}}, {"Picture4", {194, 231, 109, 70}},
            {"Label1", {12, 7, 92, 15}}, {"lblScore", {8, 27, 93, 34}}, {"LblDef", {26, 13, 340, 95}},
        };
        for (const auto &row : rows)
            QTest::newRow(row.name) << QString::fromLatin1(row.name) << row.r;
        // There are sixteen letter cells 24 pixels apart, each 22 wide. Cell 15 sits at 6 + 24 *
        // 15 = 366 and ends at 388, inside the 392-wide client, and each WLine1 starts at the same
        // x as its cell.
        for (int i = 0; i < 16; ++i) {
            QTest::addRow("Letter1(%d)", i) << indexed("Letter1", i) << QRect(6 + 24 * i, 23, 22, 22);
            // A 3-pixel line centred on row 47 of its panel, 16 pixels long.
            QTest::addRow("WLine1(%d)", i) << indexed("WLine1", i) << QRect(6 + 24 * i, 46, 16, 3);
        }
        // The sixteen Image1 strips share x 38 and width 41 and differ only in top and height.
        // Some overlap (strip 0 ends at 16, strip 1 starts at 13), and the last ends at 146, the
        // bottom of figurePixels' box.
        const int tops[] = {6, 13, 21, 27, 36, 44, 55, 65, 75, 85, 95, 102, 111, 120, 129, 138};
        const int heights[] = {10, 9, 8, 9, 9, 12, 11, 11, 11, 10, 9, 10, 10, 10, 9, 8};
        for (int i = 0; i < 16; ++i)
            QTest::addRow("Image1(%d)", i) << indexed("Image1", i) << QRect(38, tops[i], 41, heights[i]);
    }

    // One fixture per row, so each control is measured in a freshly started window.
    void everyMainWindowControlSitsAtItsPixels()
    {
        QFETCH(QString, name);
        QFETCH(QRect, pixels);
        ProgramFixture f(Acrimonious);
        QCOMPARE(control(&f.main(), name)->geometry(), pixels);
    }

    // Equal minimum and maximum sizes mean the window cannot be resized; 392 by 516 is the client
    // area below the menu bar.
    void windowIsFixedAtItsClientSize()
    {
        ProgramFixture f(Acrimonious);
        QCOMPARE(f.main().centralWidget()->size(), QSize(392, 516));
        QCOMPARE(f.main().minimumSize(), f.main().maximumSize());
        QCOMPARE(f.main().windowTitle(), QStringLiteral("QEX Hangman"));
        // Given once the first frame is out.
        QVERIFY(QTest::qWaitForWindowExposed(&f.main()));
        // QTRY_VERIFY keeps spinning the event loop until the icon is set or its timeout passes.
        QTRY_VERIFY(!f.main().windowIcon().isNull());
    }

    void controlsStackFromFrontToBackAsDesigned()
    {
        ProgramFixture f(Acrimonious);
        // Later children are painted over earlier ones, so a larger index in children() means
        // nearer the front. depth is -1 for a control that is not a direct child of the client
        // area.
        const QObjectList children = f.main().centralWidget()->children();
        auto depth = [&](const char *name) { return children.indexOf(control(&f.main(), QLatin1String(name))); };
        const char *frontToBack[] = {"Picture5", "Command1", "Command2", "txtWrongLetters", "Picture1", "txtGuessWord",
                                     "txtNextLetter", "PicFooter", "Picture2", "Picture3", "WebBrowser1", "Picture4"};
        // Only adjacent pairs are compared: each control must lie above the next, which orders all
        // twelve.
        for (std::size_t i = 0; i + 1 < std::size(frontToBack); ++i)
            QVERIFY2(depth(frontToBack[i]) > depth(frontToBack[i + 1]), frontToBack[i]);
        // The figure strips must be direct children (index 0 or more) lying behind Picture4, the
        // backmost listed control.
        for (int i = 0; i < 16; ++i) {
            const qsizetype strip = children.indexOf(control(&f.main(), indexed("Image1", i)));
            QVERIFY(strip >= 0 && strip < depth("Picture4"));
        }
    }

    void tabWalksTheControlsInOrder()
    {
        ProgramFixture f(Acrimonious);
        // Starting at PicFooter makes the walk begin and end at the same stop. Eleven Tab presses
        // visit the eleven stops and come back, giving twelve names.
        control(&f.main(), "PicFooter")->setFocus(Qt::TabFocusReason);
        QStringList walked{focusName()};
        for (int i = 0; i < 11; ++i) {
            pressKey(Qt::Key_Tab);
            walked << focusName();
        }
        QCOMPARE(walked, (QStringList{"PicFooter", "txtNextLetter", "txtGuessWord", "WebBrowser1", "Picture1",
                                      "Picture2", "Command2", "Picture3", "Picture4", "Command1", "Picture5",
                                      "PicFooter"}));
    }

    // Every stop shows the focus in the toolkit's focus colour, inside its own box, and
    // nothing moves: each stop reached with Tab, the window grabbed with and without it.
    void theFocusShowsOnEveryStop_data()
    {
        // These are the nine stops that are not text boxes; txtNextLetter is where focus is parked
        // before and after.
        QTest::addColumn<QString>("stop");
        for (const char *stop : {"PicFooter", "WebBrowser1", "Picture1", "Picture2", "Command2", "Picture3",
                                 "Picture4", "Command1", "Picture5"})
            QTest::newRow(stop) << QString::fromLatin1(stop);
    }

    void theFocusShowsOnEveryStop()
    {
        QFETCH(QString, stop);
        ProgramFixture f(Acrimonious);
        QWidget *client = f.main().centralWidget();
        QWidget *target = control(&f.main(), stop);
        // Records every widget's geometry before focus moves, to prove afterwards that showing the
        // focus resizes and moves nothing.
        QHash<QObject *, QRect> placed;
        for (QWidget *w : client->findChildren<QWidget *>())
            placed.insert(w, w->geometry());
        // Where the stop shows inside the window: the pane reaches beyond its edges.
        const QRect box = QRect(target->mapTo(client, QPoint(0, 0)), target->size()).intersected(client->rect());
        const QColor focusColour = target->palette().color(QPalette::Active, QPalette::Highlight);
        // Samples six points: the four corners of the box, one pixel in from the top at the
        // middle, and one pixel in from the left at the middle.
        const auto edges = [&](const QImage &image) {
            const QPoint points[] = {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight(),
                                     QPoint(box.center().x(), box.top() + 1), QPoint(box.left() + 1, box.center().y())};
            QList<QColor> colours;
            for (const QPoint &p : points)
                colours << image.pixelColor(p);
            return colours;
        };
        // Activating the window first makes its widgets draw with the Active colour group that
        // focusColour is read from.
        f.activate();
        control(&f.main(), "txtNextLetter")->setFocus(Qt::OtherFocusReason);
        // The reference picture has focus on txtNextLetter, outside the stop's box, so none of the
        // six points may already show the focus colour.
        const QList<QColor> before = edges(shot(f.main()));
        target->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(target->hasFocus());
        const QList<QColor> after = edges(shot(f.main()));
        for (qsizetype i = 0; i < after.size(); ++i) {
            QCOMPARE(after.at(i), focusColour);
            QVERIFY(before.at(i) != focusColour);
        }
        // focusMark is the one widget whose geometry may change as the focus moves.
        for (auto it = placed.cbegin(); it != placed.cend(); ++it)
            if (it.key()->objectName() != QLatin1String("focusMark"))
                QCOMPARE(static_cast<QWidget *>(it.key())->geometry(), it.value());
        // Away again, the mark goes.
        control(&f.main(), "txtNextLetter")->setFocus(Qt::OtherFocusReason);
        QCOMPARE(edges(shot(f.main())), before);
    }

    void menusListTheirItemsInOrder()
    {
        ProgramFixture f(Acrimonious);
        QStringList menus, items;
        // Walks the bar's actions in order, each with its QMenu, and records objectName=text for
        // menus and items alike, so both the name and the caption are checked.
        for (QAction *menuAction : f.main().menuBar()->actions()) {
            menus << menuAction->menu()->objectName() + u'=' + menuAction->text();
            for (QAction *item : menuAction->menu()->actions()) {
                // Every item must be a plain, enabled, visible, uncheckable command with no
                // shortcut, and none may be a separator.
                QVERIFY(!item->isSeparator() && item->isEnabled() && item->isVisible() && !item->isCheckable());
                QVERIFY(item->shortcut().isEmpty());
                items << item->objectName() + u'=' + item->text();
            }
        }
        QCOMPARE(menus, (QStringList{"menuGame=Game", "MenuHelp=Help"}));
        // The last caption is built from addresses::siteHost(), so it follows the configured site.
        QCOMPARE(items, (QStringList{"menuGetNewWord=Get New Word", "MenuRanking=View Your Ranking",
                                     "menuHighScores=View High Scores Online", "menuExit=Exit",
                                     "menuHowToPlay=How To Play", "menuWhatIs=What is the QEX?",
                                     "menuAboutQEXMan=About QEX Man", "MenuAbout=About " + addresses::siteHost()}));
    }

    void mainCaptionsFitTheirBoxes()
    {
        ProgramFixture f(Acrimonious);
        // 32767 is the widest score text the tests use: five digits.
        QVERIFY(fitsOnOneLine(control<QLabel>(&f.main(), "Label1"), QStringLiteral("Score:")));
        QVERIFY(fitsOnOneLine(control<QLabel>(&f.main(), "lblScore"), QStringLiteral("32767")));
        // Only the first letter cell is measured, with every letter in both cases.
        const QLabel *cell = control<QLabel>(&f.main(), "Letter1(0)");
        for (char c = 'A'; c <= 'Z'; ++c) {
            QVERIFY(fitsOnOneLine(cell, QString(QChar(c))));
            QVERIFY(fitsOnOneLine(cell, QString(QChar(c)).toLower()));
        }
        const auto *box = control<QLineEdit>(&f.main(), "txtGuessWord");
        // The guess box gets a bound only: at its 139-pixel width, seventeen 'm's must measure
        // under 199 pixels.
        QVERIFY(QFontMetrics(box->font()).horizontalAdvance(QString(17, u'm')) < box->width() + 60);
        // Logs the families actually resolved, so a run's output shows which faces drew each part.
        qInfo("main window fonts: Label1 %s, lblScore %s, Letter1 %s, LblDef %s, boxes %s, missed %s",
              qPrintable(QFontInfo(control<QLabel>(&f.main(), "Label1")->font()).family()),
              qPrintable(QFontInfo(control<QLabel>(&f.main(), "lblScore")->font()).family()),
              qPrintable(QFontInfo(cell->font()).family()),
              qPrintable(QFontInfo(control<QLabel>(&f.main(), "LblDef")->font()).family()),
              qPrintable(QFontInfo(box->font()).family()),
              qPrintable(QFontInfo(control<QLineEdit>(&f.main(), "txtWrongLetters")->font()).family()));
    }

    void everyFontNamesTheInstalledFaceThatDrawsIt()
    {
        // Armada lets endRound win and bring up the win dialog, whose fonts are checked inside
        // f.answer.
        ProgramFixture f(Armada);
        int mainFonts = 0, dialogFonts = 0;
        QStringList faults = ownFontFaults(&f.main(), &mainFonts);
        f.answer = [&](QDialog &d) { faults += ownFontFaults(&d, &dialogFonts); };
        endRound(f, false);
        // Exactly one dialog is shown, so dialogFonts counts the widgets of one dialog only.
        QCOMPARE(f.dialogsShown.size(), 1);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
        // The boxes, the panels' captions, the cells, the definition; the dialog's labels.
        QVERIFY2(mainFonts >= 8 && dialogFonts >= 4, qPrintable(QStringLiteral("%1 %2").arg(mainFonts).arg(dialogFonts)));
    }

    void longestDefinitionStaysInsideItsBox()
    {
        ProgramFixture f(4242); // regent: 103 characters
        const QLabel *def = control<QLabel>(&f.main(), "LblDef");
        QCOMPARE(def->text().size(), 105);
        // boundingRect wraps at word breaks within the contents width and reports the height the
        // text needs; that height must not exceed the box's.
        const QRect needed = QFontMetrics(def->font()).boundingRect(def->contentsRect(), Qt::TextWordWrap, def->text());
        QVERIFY2(needed.height() <= def->contentsRect().height(), qPrintable(QString::number(needed.height())));
    }

    void everyDialogControlSitsAtItsPixels_data()
    {
        QTest::addColumn<bool>("lose");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("pixels");
        const struct { bool lose; const char *name; QRect r; } rows[] = {
            {false, "Command3", {209, 167, 98, 22}}, {false, "Command4", {202, 123, 111, 22}},
            {false, "Command2", {93, 123, 109, 22}}, {false, "Command1", {1, 123, 91, 24}},
            {false, "lblWinsInARow", {176, 84, 65, 17}}, {false, "Label2", {8, 88, 161, 17}},
            {false, "lblCorrectWord", {40, 40, 193, 25}}, {false, "Label1", {8, 8, 281, 25}},
            {false, "Line1", {0, 160, 310, 1}},
            {true, "Command2", {98, 127, 112, 26}}, {true, "Command3", {215, 171, 93, 24}},
            {true, "Command4", {209, 127, 109, 24}}, {true, "Command1", {3, 127, 94, 26}},
            {true, "lblWinsInARow", {161, 89, 65, 17}}, {true, "Label2", {70, 92, 98, 20}},
            {true, "Line1", {0, 160, 320, 1}}, {true, "Label1", {8, 8, 281, 25}},
            {true, "lblCorrectWord", {56, 48, 193, 25}},
        };
        for (const auto &row : rows)
            QTest::addRow("%s %s", row.lose ? "lose" : "win", row.name) << row.lose << QString::fromLatin1(row.name) << row.r;
    }

    // The geometry is read inside f.answer while the dialog exists. found stays a null QRect if no
    // dialog appears, and the dialog-count check catches that first.
    void everyDialogControlSitsAtItsPixels()
    {
        QFETCH(bool, lose);
        QFETCH(QString, name);
        QFETCH(QRect, pixels);
        ProgramFixture f(Armada);
        QRect found;
        f.answer = [&](QDialog &d) { found = control(&d, name)->geometry(); };
        endRound(f, lose);
        QCOMPARE(f.dialogsShown.size(), 1);
        QCOMPARE(found, pixels);
    }

    // The two dialogs stack some controls differently, Line1 and lblCorrectWord above all, so each
    // has its own list.
    void dialogControlsStackAsDesigned_data()
    {
        QTest::addColumn<bool>("lose");
        QTest::addColumn<QStringList>("frontToBack");
        QTest::newRow("win") << false
                             << QStringList{"Command3", "Command4", "Command2", "Command1", "lblWinsInARow", "Label2",
                                            "lblCorrectWord", "Label1", "Line1"};
        QTest::newRow("lose") << true
                              << QStringList{"Command2", "Command3", "Command4", "Command1", "lblWinsInARow", "Label2",
                                             "Line1", "Label1", "lblCorrectWord"};
    }

    void dialogControlsStackAsDesigned()
    {
        QFETCH(bool, lose);
        QFETCH(QStringList, frontToBack);
        ProgramFixture f(Armada);
        QStringList stacked;
        // Only listed names are collected, so any other children do not disturb the comparison.
        f.answer = [&](QDialog &d) {
            // Children are painted in order: the last one is in front.
            for (QObject *child : d.children())
                if (frontToBack.contains(child->objectName()))
                    stacked.prepend(child->objectName());
        };
        endRound(f, lose);
        QCOMPARE(stacked, frontToBack);
    }

    void dialogsCarryTheirTitlesTextsAndTabOrder_data()
    {
        QTest::addColumn<bool>("lose");
        QTest::newRow("win") << false;
        QTest::newRow("lose") << true;
    }

    // Everything is recorded inside f.answer, while the dialog is open, and compared after
    // endRound returns.
    void dialogsCarryTheirTitlesTextsAndTabOrder()
    {
        QFETCH(bool, lose);
        ProgramFixture f(Armada);
        QStringList tabs;
        QSize client;
        QString title, heading, line;
        bool centred = false, fits = true;
        f.answer = [&](QDialog &d) {
            title = d.windowTitle();
            client = d.size();
            heading = caption(&d, "Label1");
            line = caption(&d, "Label2");
            // Only the lose dialog centres its heading, as the two branches below check.
            centred = control<QLabel>(&d, "Label1")->alignment() & Qt::AlignHCenter;
            // superintendence, fifteen letters, is the longest correct word this check uses.
            fits = fitsOnOneLine(control<QLabel>(&d, "Label1"), heading)
                   && fitsOnOneLine(control<QLabel>(&d, "Label2"), line)
                   && fitsOnOneLine(control<QLabel>(&d, "lblWinsInARow"), QStringLiteral("32767"))
                   && fitsOnOneLine(control<QLabel>(&d, "lblCorrectWord"), QStringLiteral("superintendence"));
            qInfo("%s fonts: Label1 %s, Label2 %s", qPrintable(d.objectName()),
                  qPrintable(QFontInfo(control<QLabel>(&d, "Label1")->font()).family()),
                  qPrintable(QFontInfo(control<QLabel>(&d, "Label2")->font()).family()));
            // The first button has the focus when the dialog opens; Tab goes round the four.
            tabs << focusName();
            // Four presses from Command1 lead back to it, so the five names cover the four buttons
            // once each: win goes 1, 2, 4, 3 and lose goes 1, 4, 3, 2.
            for (int i = 0; i < 4; ++i) {
                pressKey(Qt::Key_Tab);
                tabs << focusName();
            }
        };
        endRound(f, lose);
        QCOMPARE(f.dialogsShown.size(), 1);
        QVERIFY(fits);
        if (lose) {
            QCOMPARE(title, QStringLiteral("Oops!"));
            QCOMPARE(client, QSize(320, 203));
            QCOMPARE(heading, QStringLiteral("Hung.  The correct word was:"));
            QCOMPARE(line, QStringLiteral("Your final score is:"));
            QVERIFY(centred);
            QCOMPARE(tabs, (QStringList{"Command1", "Command4", "Command3", "Command2", "Command1"}));
        } else {
            QCOMPARE(title, QStringLiteral("You Win!"));
            QCOMPARE(client, QSize(310, 203));
            QCOMPARE(heading, QStringLiteral("Correct!  You have completed this word:"));
            QCOMPARE(line, QStringLiteral("This brings your wins in a row to:"));
            QVERIFY(!centred);
            QCOMPARE(tabs, (QStringList{"Command1", "Command2", "Command4", "Command3", "Command1"}));
        }
    }

    // The pixels after start-up prove the layout: window colour around the panels, the score
    // labels on the panel's grey, the white framed definition box, an empty figure.
    void startUpPixelsShowPanelsLabelsAndAnEmptyFigure()
    {
        ProgramFixture f(Acrimonious);
        const QImage image = shot(f.main());
        // Both points are open client area, away from every panel: Picture1 and Picture2 start at
        // x 180, and Picture3 starts at y 162.
        QCOMPARE(image.pixel(100, 100), kWindow);
        QCOMPARE(image.pixel(120, 150), kWindow);
        // Picture5 at (74, 231) plus Label1's (12, 7) puts the label at (86, 238). The point 88 in
        // and 8 down is still inside its 92 by 15 box, so the label's background is the panel
        // grey.
        QCOMPARE(image.pixel(74 + 12 + 88, 231 + 7 + 8), qRgb(229, 228, 228)); // right end of "Score:"
        QCOMPARE(image.pixel(74 + 8 + 3, 231 + 27 + 30), qRgb(229, 228, 228)); // lblScore's corner
        // LblDef's corner is PicFooter's (-1, 297) plus (26, 13) = (25, 310). With width 340 and
        // height 95, x 364 is its right border and row 395 lies inside.
        QCOMPARE(image.pixel(25 + 100, 310), qRgb(0, 0, 0));                    // top border of LblDef
        QCOMPARE(image.pixel(25, 310 + 50), qRgb(0, 0, 0));                     // left border
        QCOMPARE(image.pixel(25 + 339, 310 + 50), qRgb(0, 0, 0));               // right border
        QCOMPARE(image.pixel(25 + 300, 310 + 85), qRgb(255, 255, 255));         // inside, below the text
        // The footer's gradient runs the window's whole width, from its blue to white.
        for (int y = 297; y < 297 + 124; ++y)
            QCOMPARE(image.pixel(390, y), image.pixel(2, y));
        QCOMPARE(image.pixel(390, 297), qRgb(159, 207, 255));
        QCOMPARE(image.pixel(390, 297 + 123), qRgb(255, 255, 255));
        // No strip is drawn before the first miss.
        QCOMPARE(figurePixels(image), 0);
    }

    void figureGrowsWithEveryMissAndEndsComplete()
    {
        ProgramFixture f(Armada);
        // before starts from the empty figure. Each miss must add non-window pixels, so none of
        // the eight leaves the box unchanged.
        int before = figurePixels(shot(f.main()));
        for (int miss = 1; miss <= 8; ++miss) {
            f.play({"=wrong"});
            const QImage image = shot(f.main());
            const int now = figurePixels(image);
            QVERIFY2(now > before, qPrintable(QStringLiteral("miss %1 added nothing").arg(miss)));
            before = now;
            if (miss == 8) {
                // After the eighth miss the box must match figure.png pixel for pixel, with both
                // images converted to RGB32 so their formats agree.
                const QImage figure = QImage(QStringLiteral(":/art/figure.png")).convertToFormat(QImage::Format_RGB32);
                QCOMPARE(figure.size(), QSize(41, 140));
                QCOMPARE(image.copy(38, 6, 41, 140), figure);
            }
        }
        // The eighth miss ends the round with the lose dialog, the only dialog shown.
        QCOMPARE(f.dialogsShown, QStringList{"frmYouLose"});
    }
};

QTEST_MAIN(TestLayout)
#include "tst_layout.moc"
