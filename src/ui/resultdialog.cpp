#include "ui/resultdialog.h"

#include "ui/controls.h"
#include "ui/fonts.h"
#include "ui/palette.h"

#include <QLabel>

namespace qex {

namespace {

QLabel *dialogLabel(QWidget *parent, const char *name, const TwipsRect &box, const QFont &font)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(box.toPixels());
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setAutoFillBackground(true); // opaque, in the window colour
    return label;
}

PictureBox *dialogButton(QWidget *parent, const char *name, const TwipsRect &box, const char *picture,
                         const char *spoken)
{
    auto *button = new PictureBox(parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(box.toPixels());
    button->setPicture(QPixmap(QLatin1String(picture)));
    button->setFocusPolicy(Qt::StrongFocus);
    button->setShowsFocus(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setAccessibleName(QLatin1String(spoken));
    button->setAccessibleButton(true);
    return button;
}

} // namespace

ResultDialog::ResultDialog(const layout::ResultDialogLayout &layout, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QLatin1String(layout.objectName));
    setWindowTitle(QLatin1String(layout.caption));
    resize(layout.clientSize);
    setFont(fonts::dialogDefault());
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(colours::kWindow));
    palette.setColor(QPalette::WindowText, Qt::black);
    setPalette(palette);

    m_label1 = dialogLabel(this, "Label1", layout.label1, fonts::msSansSerif(16));
    m_label1->setText(QLatin1String(layout.label1Text));
    if (layout.label1Centred)
        m_label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_lblCorrectWord = dialogLabel(this, "lblCorrectWord", layout.lblCorrectWord, fonts::msSansSerif(16, true));
    m_label2 = dialogLabel(this, "Label2", layout.label2, fonts::dialogDefault());
    m_label2->setText(QLatin1String(layout.label2Text));
    m_lblWinsInARow = dialogLabel(this, "lblWinsInARow", layout.lblWinsInARow, fonts::msSansSerif(16));
    m_lblWinsInARow->setText(QLatin1String(layout.lblWinsInARowAsLaidOut));

    m_command1 = dialogButton(this, "Command1", layout.command1, ":/art/btn_newword.png", "New Word");
    m_command2 = dialogButton(this, "Command2", layout.command2, ":/art/btn_submit.png", "Submit your score");
    m_command3 = dialogButton(this, "Command3", layout.command3, ":/art/btn_close.png", "Close");
    m_command4 = dialogButton(this, "Command4", layout.command4, ":/art/btn_highscores.png", "View high scores");

    m_line1 = new LineControl(this);
    m_line1->setObjectName(QStringLiteral("Line1"));
    m_line1->setGeometry(0, px(layout.line1Y), layout.clientSize.width(), 1);

    // Stack from back to front as designed, then chain the focus.
    for (int i = int(std::size(layout.stacking)) - 1; i >= 0; --i)
        if (auto *w = findChild<QWidget *>(QLatin1String(layout.stacking[i]), Qt::FindDirectChildrenOnly))
            w->raise();
    for (std::size_t i = 0; i + 1 < std::size(layout.tabOrder); ++i)
        QWidget::setTabOrder(findChild<QWidget *>(QLatin1String(layout.tabOrder[i])),
                             findChild<QWidget *>(QLatin1String(layout.tabOrder[i + 1])));
}

} // namespace qex
