// Renders the main window and the result dialogs to PNG files:
//   qex_screenshots [--scale N] OUTPUT_DIR
// Words are chosen, so the pictures are the same on every run and machine with the same fonts.
// At a scale other than 1 (Qt's QT_SCALE_FACTOR, set here before the application starts) the
// windows are drawn as on a screen of that many device pixels per pixel, with the artwork made
// for it where there is some, and each file name gets "@Nx" before its extension.
#include "support/boardreader.h"
#include "support/programfixture.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QPainter>

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace qex;

namespace {

QString g_suffix; // "@2x" and the like; empty at scale 1

void save(const QPixmap &picture, const QDir &dir, const QString &name)
{
    const QString path = dir.filePath(name + g_suffix + QStringLiteral(".png"));
    if (!picture.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    std::printf("%s (%d x %d)\n", qPrintable(path), picture.width(), picture.height());
}

// A pixmap of the given size in pixels, drawn on at the given device pixel ratio.
QPixmap canvas(const QSize &size, qreal ratio, const QColor &fill)
{
    QPixmap out(QSizeF(QSizeF(size) * ratio).toSize());
    out.setDevicePixelRatio(ratio);
    out.fill(fill);
    return out;
}

// A window with its title, as the desktop would frame it, drawn in plain shapes.
QPixmap framed(QWidget &window)
{
    const QPixmap client = window.grab();
    const QSize size = client.deviceIndependentSize().toSize();
    const int title = 22;
    QPixmap out = canvas(QSize(size.width() + 2, size.height() + title + 1), client.devicePixelRatio(), QColor(60, 60, 70));
    QPainter p(&out);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPixelSize(12);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(8, 0, out.deviceIndependentSize().toSize().width() - 16, title), Qt::AlignVCenter | Qt::AlignLeft,
               window.windowTitle());
    p.drawPixmap(1, title, client);
    return out;
}

// Where the figure is drawn: all its strips together, in the window's client area.
QRect figureArea(const QWidget *main)
{
    QRect area;
    for (int i = 0; i < Game::kStrips; ++i)
        area |= test::control(main, test::indexed("Image1", i))->geometry();
    return area;
}

int usage(const char *program)
{
    std::fprintf(stderr, "usage: %s [--scale N] OUTPUT_DIR\n", program);
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QByteArray scale = "1";
    const char *out = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc)
            scale = argv[++i];
        else if (!out && argv[i][0] != '-')
            out = argv[i];
        else
            return usage(argv[0]);
    }
    bool ok = false;
    const double factor = scale.toDouble(&ok);
    if (!out || !ok || factor <= 0)
        return usage(argv[0]);
    // Qt reads the factor once, when the application starts.
    if (factor != 1.0) {
        qputenv("QT_SCALE_FACTOR", scale);
        g_suffix = QStringLiteral("@%1x").arg(factor);
    }

    int appArgc = 1;
    QApplication app(appArgc, argv);
    const QDir dir(QString::fromLocal8Bit(out));
    QDir().mkpath(dir.path());

    test::ProgramFixture f(test::Armada);
    // Each result dialog is saved as it shows, then closed.
    f.answer = [&dir](QDialog &dialog) {
        QCoreApplication::processEvents();
        save(framed(dialog), dir, dialog.objectName());
    };
    MainWindow &main = f.main();
    QCoreApplication::processEvents();
    save(framed(main), dir, QStringLiteral("main-start"));

    // Mid-round: letters found, four misses drawn, a guess being typed.
    f.play({QStringLiteral("a"), QStringLiteral("q"), QStringLiteral("m"), QStringLiteral("z"), QStringLiteral("e"),
            QStringLiteral("x")});
    f.typeInto("txtGuessWord", QStringLiteral("armadillo"));
    QCoreApplication::processEvents();
    save(framed(main), dir, QStringLiteral("main-midround"));

    // The eight stages of the figure side by side, cut from the window; the eighth miss
    // loses, so the lose dialog is saved too.
    const QRect figure = figureArea(&main);
    const qreal ratio = main.devicePixelRatioF();
    QPixmap sheet = canvas(QSize(8 * (figure.width() + 8) + 8, figure.height() + 16), ratio, Qt::white);
    {
        QPainter p(&sheet);
        f.nextWord(test::Lax);
        test::trigger(&main, "menuGetNewWord");
        for (int miss = 0; miss < Game::kMissesToLose; ++miss) {
            f.play({QStringLiteral("=wrong")});
            QCoreApplication::processEvents();
            p.drawPixmap(8 + miss * (figure.width() + 8), 8, main.centralWidget()->grab(figure));
        }
    }
    save(sheet, dir, QStringLiteral("figure-stages"));

    // A win, for its dialog.
    f.nextWord(test::MilkyWay);
    test::trigger(&main, "menuGetNewWord");
    f.play({QStringLiteral("=milky way")});
    if (f.dialogsShown != QStringList{QStringLiteral("frmYouLose"), QStringLiteral("frmYouWin")}) {
        std::fprintf(stderr, "the rounds did not end as planned: %s\n", qPrintable(f.dialogsShown.join(u' ')));
        return 1;
    }
    return 0;
}
