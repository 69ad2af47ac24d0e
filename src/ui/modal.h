#pragma once

#include <functional>

class QDialog;

namespace qex {

// Runs a dialog modally and returns its result once it has closed. The program uses
// QDialog::exec(); tests answer dialogs through a runner of their own.
using DialogRunner = std::function<int(QDialog &dialog)>;

DialogRunner execDialogRunner();

} // namespace qex
