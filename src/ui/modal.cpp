#include "ui/modal.h"

#include <QDialog>

namespace qex {

ModalRunner execModalRunner()
{
    return [](QDialog &dialog) { return dialog.exec(); };
}

} // namespace qex
