/*
 * Supplies the default dialog runner, which runs each dialog modally through QDialog::exec().
 */
#include "ui/modal.h"

#include <QDialog>

namespace qex {

DialogRunner execDialogRunner()
{
    return [](QDialog &dialog) { return dialog.exec(); };
}

} // namespace qex
