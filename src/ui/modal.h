#pragma once

#include <functional>

class QDialog;

namespace qex {

// Runs a dialog modally and returns when it has closed. The program uses QDialog::exec();
// tests answer dialogs through their own runner.
using ModalRunner = std::function<int(QDialog &dialog)>;

ModalRunner execModalRunner();

} // namespace qex
