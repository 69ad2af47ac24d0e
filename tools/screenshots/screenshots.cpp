// Renders the main window and the result dialogs to PNG files:
//   qex_screenshots OUTPUT_DIR
// Words are chosen, so the pictures are the same on every run and machine with the same fonts.
#include "ui/frmmain.h"
#include "ui/program.h"
#include "web/resultdialogs.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QTest>

#include <cstdio>

namespace {

class ChosenWords : public qex::RandomSource
{
public:
    QList<int> indexes;
    void reseedFromClock() override {}
    float next() override
    {
        const int index = indexes.isEmpty() ? 1 : indexes.takeFirst();
        return (float(index) - 0.5f) / 4877.0f;
    }
};

void save(const QPixmap &picture, const QDir &dir, const QString &name)
{
    const QString path = dir.filePath(name);
    if (!picture.save(path))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    else
        std::printf("%s\n", qPrintable(path));
}

// A window with its title, as the desktop would frame it, drawn in plain shapes.
QPixmap framed(QWidget &window)
{
    const QPixmap client = window.grab();
    const int title = 22;
    QPixmap out(client.width() + 2, client.height() + title + 1);
    out.fill(QColor(60, 60, 70));
    QPainter p(&out);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPixelSize(12);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(8, 0, out.width() - 16, title), Qt::AlignVCenter | Qt::AlignLeft, window.windowTitle());
    p.drawPixmap(1, title, client);
    return out;
}

void type(QWidget &main, const char *box, const QString &text)
{
    auto *edit = main.findChild<QLineEdit *>(QLatin1String(box));
    edit->setFocus();
    QTest::keyClicks(edit, text);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QDir dir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    QDir().mkpath(dir.path());

    ChosenWords words;
    words.indexes << 1761; // armada
    QString pendingDialog;
    qex::Services services;
    services.random = &words;
    services.modal = [&](QDialog &dialog) {
        dialog.show();
        QCoreApplication::processEvents();
        save(framed(dialog), dir, dialog.objectName() + QStringLiteral(".png"));
        dialog.reject();
        return 0;
    };
    const auto program = qex::startUp(services);
    qex::FrmMain &main = program->frmMain();
    QCoreApplication::processEvents();
    save(framed(main), dir, QStringLiteral("main-start.png"));

    // Mid-round: letters found, four misses drawn.
    for (const QChar c : QStringLiteral("aqmzex")) {
        type(main, "txtNextLetter", QString(c));
        main.Command1_Click();
    }
    type(main, "txtGuessWord", QStringLiteral("armadillo"));
    QCoreApplication::processEvents();
    save(framed(main), dir, QStringLiteral("main-midround.png"));

    // The eight stages of the figure side by side, cut from the window.
    const QRect figure(38, 6, 41, 140);
    QPixmap sheet(8 * (figure.width() + 8) + 8, figure.height() + 16);
    sheet.fill(Qt::white);
    {
        QPainter p(&sheet);
        words.indexes << 766; // lax
        main.GetNewWord();
        for (int miss = 1; miss <= 8; ++miss) {
            if (miss < 8) {
                type(main, "txtGuessWord", QString());
                main.findChild<QLineEdit *>(QStringLiteral("txtGuessWord"))->setText(QStringLiteral("wrong"));
                main.Command2_Click();
            } else {
                main.findChild<QLineEdit *>(QStringLiteral("txtGuessWord"))->setText(QStringLiteral("wrong"));
                main.Command2_Click(); // the eighth miss: the lose dialog is saved too
            }
            QCoreApplication::processEvents();
            p.drawPixmap(8 + (miss - 1) * (figure.width() + 8), 8, main.centralWidget()->grab(figure));
        }
    }
    save(sheet, dir, QStringLiteral("figure-stages.png"));

    // A win, for its dialog.
    words.indexes << 3500;
    main.GetNewWord();
    main.findChild<QLineEdit *>(QStringLiteral("txtGuessWord"))->setText(QStringLiteral("milky way"));
    main.Command2_Click();
    return 0;
}
