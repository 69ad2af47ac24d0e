#pragma once

#include "ui/resultdialog_layout.h"

#include <QDialog>

class QLabel;

namespace qex {

class LineControl;
class PictureBox;

// The make-up shared by the win and lose dialogs: a heading, the word, the wins in a row,
// three picture buttons, a separator and a Close button. Behaviour lives in subclasses.
class ResultDialog : public QDialog
{
    Q_OBJECT
public:
    ResultDialog(const layout::ResultDialogLayout &layout, QWidget *parent);

    QLabel *label1() const { return m_label1; }
    QLabel *lblCorrectWord() const { return m_lblCorrectWord; }
    QLabel *label2() const { return m_label2; }
    QLabel *lblWinsInARow() const { return m_lblWinsInARow; }
    PictureBox *command1() const { return m_command1; }
    PictureBox *command2() const { return m_command2; }
    PictureBox *command3() const { return m_command3; }
    PictureBox *command4() const { return m_command4; }

private:
    QLabel *m_label1 = nullptr;
    QLabel *m_lblCorrectWord = nullptr;
    QLabel *m_label2 = nullptr;
    QLabel *m_lblWinsInARow = nullptr;
    PictureBox *m_command1 = nullptr;
    PictureBox *m_command2 = nullptr;
    PictureBox *m_command3 = nullptr;
    PictureBox *m_command4 = nullptr;
    LineControl *m_line1 = nullptr;
};

} // namespace qex
