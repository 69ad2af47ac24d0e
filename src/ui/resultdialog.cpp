/*
 * Builds the win and lose dialogs, each from its own fixed layout table. The constructor picks the
 * table by kind and has build() create the labels, picture buttons and rule under their designed
 * object names. It then finds the word and score labels by those names, fills them, and sets the
 * one spoken description. New Word accepts and Close rejects; the two web buttons only emit
 * signals, so the dialog stays open for the window that shows it.
 */
#include "ui/resultdialog.h"

#include "ui/accessibility.h"
#include "ui/art.h"
#include "ui/fixedframe.h"
#include "ui/fonts.h"
#include "ui/palette.h"
#include "ui/picturebutton.h"
#include "ui/resultdialog_layout.h"

#include <QFrame>
#include <QLabel>

namespace qex {

namespace {

// Each label is plain text, wrapped, top-left aligned and opaque. A caller may change the
// alignment afterwards, as the centred heading does.
QLabel *dialogLabel(QWidget *parent, const char *name, const TwipsRect &box, const QFont &font, const QString &text)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(box.toPixels());
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setAutoFillBackground(true); // opaque, in the window colour
    // The dialog's description reads the four labels as one sentence; read one by one as
    // well, a screen reader would say the texts twice, the first time without the word
    // and the number, which it skips as too short to be sentences.
    accessibility::hideFromTree(label);
    return label;
}

// The picture comes from the art store by name. The spoken name becomes the accessible name, since
// the button shows no text.
PictureButton *dialogButton(QWidget *parent, const char *name, const TwipsRect &box, const char *picture,
                            const char *spoken)
{
    auto *button = new PictureButton(art::picture(QLatin1String(picture)), parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(box.toPixels());
    button->setAccessibleName(QLatin1String(spoken));
    return button;
}

} // namespace

ResultDialog::ResultDialog(Kind kind, const QString &word, int score, QWidget *parent)
    : QDialog(parent), m_kind(kind)
{
    accessibility::pruneChildren(this);
    const auto &layout = kind == Kind::Won ? layout::kYouWin : layout::kYouLose;
    build(layout);
    // These names must match those given in build(), because findChild returns null for a name it
    // does not find.
    findChild<QLabel *>(QStringLiteral("lblCorrectWord"))->setText(word);
    // For a win with the word armado and a score of 3, the description below reads "Correct! You
    // have completed this word: armado. This brings your wins in a row to: 3.", since simplified()
    // collapses the double space.
    findChild<QLabel *>(QStringLiteral("lblWinsInARow"))->setText(QString::number(score));
    // Read out once when the dialog opens, complete, before its focused button.
    setAccessibleDescription(QStringLiteral("%1 %2. %3 %4.")
                                 .arg(QString::fromLatin1(layout.label1Text).simplified(), word,
                                      QLatin1String(layout.label2Text), QString::number(score)));
}

void ResultDialog::build(const layout::ResultDialogLayout &layout)
{
    setObjectName(QLatin1String(layout.objectName));
    setWindowTitle(QLatin1String(layout.caption));
    // A fixed frame with Close only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(layout.clientSize);
    holdFixedFrame(this);
    setFont(fonts::dialogDefault());
    setAutoFillBackground(true);
    // The window colour goes in the dialog's palette, which the labels inherit. So the opaque
    // labels fill with the same colour as the dialog.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(colours::kWindow));
    palette.setColor(QPalette::WindowText, Qt::black);
    setPalette(palette);

    auto *heading = dialogLabel(this, "Label1", layout.label1, fonts::msSansSerif(16), QLatin1String(layout.label1Text));
    // Only the lose layout sets this, so only "Oops!" centres its heading.
    if (layout.label1Centred)
        heading->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The word and score labels start empty; the constructor fills them once build() returns.
    dialogLabel(this, "lblCorrectWord", layout.lblCorrectWord, fonts::msSansSerif(16, true), QString());
    dialogLabel(this, "Label2", layout.label2, fonts::dialogDefault(), QLatin1String(layout.label2Text));
    dialogLabel(this, "lblWinsInARow", layout.lblWinsInARow, fonts::msSansSerif(16), QString());

    auto *newWord = dialogButton(this, "Command1", layout.command1, "btn_newword", "New Word");
    auto *submit = dialogButton(this, "Command2", layout.command2, "btn_submit", "Submit your score");
    auto *close = dialogButton(this, "Command3", layout.command3, "btn_close", "Close");
    auto *highScores = dialogButton(this, "Command4", layout.command4, "btn_highscores", "View high scores");
    // New Word accepts, so exec() returns Accepted. Close rejects, the same as the close box and
    // Escape do.
    connect(newWord, &PictureButton::clicked, this, &QDialog::accept);
    connect(close, &PictureButton::clicked, this, &QDialog::reject);
    // These two only forward the click as a signal and leave the dialog open.
    connect(submit, &PictureButton::clicked, this, &ResultDialog::submitScoreRequested);
    connect(highScores, &PictureButton::clicked, this, &ResultDialog::highScoresRequested);

    auto *line = new QFrame(this);
    line->setObjectName(QStringLiteral("Line1"));
    // A one-pixel black rule across the whole client width. For both layouts 2400 twips gives
    // px(2400) = (2400 + 7) / 15 = 160.
    line->setGeometry(0, px(layout.line1Y), layout.clientSize.width(), 1);
    line->setAutoFillBackground(true);
    line->setPalette(QPalette(Qt::black, Qt::black));
    accessibility::hideFromTree(line);

    // Stack from back to front as designed, then chain the focus.
    for (auto name = std::rbegin(layout.stacking); name != std::rend(layout.stacking); ++name)
        findChild<QWidget *>(QLatin1String(*name), Qt::FindDirectChildrenOnly)->raise();
    // The raise loop above walks the stacking list from its back, so the first name, raised last,
    // ends in front. Here setTabOrder links each neighbouring pair, so the win dialog's Tab runs
    // New Word, Submit, View high scores, Close.
    for (std::size_t i = 0; i + 1 < std::size(layout.tabOrder); ++i)
        QWidget::setTabOrder(findChild<QWidget *>(QLatin1String(layout.tabOrder[i])),
                             findChild<QWidget *>(QLatin1String(layout.tabOrder[i + 1])));
}

} // namespace qex
