// A small program for proving the accessibility harness. Each key drives one thing the game
// may do to be heard through the accessibility bus; demo/test_mechanisms.py lists what the
// bus carries for each.
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// A widget only gets the AlertMessage role through its accessible interface.
QAccessibleInterface *alertFactory(const QString &, QObject *object)
{
    // Only the widget named banner gets the alert role; every other object gets null, which leaves
    // it to Qt's own interfaces.
    if (object && object->isWidgetType() && object->objectName() == QLatin1String("banner"))
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::AlertMessage);
    return nullptr;
}

void openDialog(QWidget *parent)
{
    // A local run with exec, so F2 returns only after the dialog closes.
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Confirm"));
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("Start a new round?"), &dialog));
    auto *buttons = new QDialogButtonBox(&dialog);
    // Close takes the accept role, is the default button and holds the focus, so the dialog opens
    // with Enter bound to it.
    QPushButton *close = buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Keep playing"), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    close->setDefault(true);
    close->setFocus();
    dialog.exec();
}

template <typename W>
W *add(QWidget *window, W *widget, const QString &name)
{
    // The window must already have a layout; adding reparents the widget to the window, which then
    // owns it.
    widget->setObjectName(name);
    window->layout()->addWidget(widget);
    return widget;
}

void send(QAccessibleEvent &&event)
{
    // The event is a temporary from the caller and lives until this call returns, which is all
    // updateAccessibility needs.
    QAccessible::updateAccessibility(&event);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("a11y-demo"));
    // Installed before any widget is made, so the banner's interface is built by it.
    QAccessible::installFactory(alertFactory);

    QWidget window;
    window.setWindowTitle(QStringLiteral("A11y Demo"));
    // The layout is owned by the window and must exist before the first add.
    new QVBoxLayout(&window);
    auto *edit = add(&window, new QLineEdit, QStringLiteral("edit"));
    edit->setAccessibleName(QStringLiteral("Your guess"));
    auto *status = add(&window, new QLabel(QStringLiteral("Type a word and press Enter")),
                       QStringLiteral("status"));
    auto *named = add(&window, new QLabel(QStringLiteral("Shown text")), QStringLiteral("named"));
    named->setAccessibleName(QStringLiteral("Named label"));
    auto *probe = add(&window, new QLabel(QStringLiteral("Probe idle")), QStringLiteral("probe"));
    auto *bar = add(&window, new QProgressBar, QStringLiteral("bar"));
    bar->setAccessibleName(QStringLiteral("Misses"));
    // Six steps for F6 to climb through; once at 6, further presses leave the value unchanged.
    bar->setRange(0, 6);
    bar->setValue(0);
    auto *log = add(&window, new QLineEdit(QStringLiteral("Log start")), QStringLiteral("log"));
    log->setAccessibleName(QStringLiteral("Log"));
    log->setReadOnly(true);
    // Named before it has text: setText already creates the accessible interface.
    auto *banner = add(&window, new QLabel, QStringLiteral("banner"));
    banner->setText(QStringLiteral("Banner text"));
    banner->setAccessibleName(QStringLiteral("Banner alert"));
    // Hidden until F10, so showing it is the event under test.
    banner->hide();
    // The tests press F12 after a probe: once its event is in, everything before it is too.
    auto *sentinel = add(&window, new QLabel(QStringLiteral("Sentinel 0")), QStringLiteral("sentinel"));
    // Captured by reference by F12; it lives in main until exec returns.
    int sentinelCount = 0;

    // The status label is the context, so the connection ends with it.
    QObject::connect(edit, &QLineEdit::returnPressed, status, [edit, status] {
        status->setText(QStringLiteral("You typed: ") + edit->text());
    });

    // Each shortcut is owned by the window and fires while the window has the focus.
    const auto onKey = [&window](QKeySequence key, auto slot) {
        auto *shortcut = new QShortcut(key, &window);
        QObject::connect(shortcut, &QShortcut::activated, &window, slot);
    };
    // Sends an alert on the probe without changing anything about it.
    onKey(Qt::Key_F1, [probe] { send(QAccessibleEvent(probe, QAccessible::Alert)); });
    onKey(Qt::Key_F2, [&window] { openDialog(&window); });
    onKey(Qt::Key_F3, [named] { named->setText(QStringLiteral("Shown text set by F3")); });
    onKey(Qt::Key_F4, [probe] { probe->setAccessibleName(QStringLiteral("Name set by F4")); });
    // Announces a name change on the status label whose name has not changed.
    onKey(Qt::SHIFT | Qt::Key_F4, [status] { send(QAccessibleEvent(status, QAccessible::NameChanged)); });
    onKey(Qt::Key_F5, [edit] { edit->setAccessibleDescription(QStringLiteral("Description set by F5")); });
    // Like Shift+F4: a description event with no description changed.
    onKey(Qt::SHIFT | Qt::Key_F5, [edit] { send(QAccessibleEvent(edit, QAccessible::DescriptionChanged)); });
    onKey(Qt::Key_F6, [bar] { bar->setValue(bar->value() + 1); });
    onKey(Qt::Key_F7, [probe] { send(QAccessibleValueChangeEvent(probe, QStringLiteral("F7"))); });
    onKey(Qt::Key_F8, [status] {
        // Reports the label's whole text, from position 0, replaced by F8, while the label itself
        // keeps its text.
        send(QAccessibleTextUpdateEvent(status, 0, status->text(), QStringLiteral("F8")));
    });
    onKey(Qt::Key_F9, [log] { log->setText(QStringLiteral("Log set by F9")); });
    onKey(Qt::Key_F10, [banner] { banner->show(); });
    onKey(Qt::Key_F11, [&window] {
        // Shown without exec, so the shortcut returns at once; WA_DeleteOnClose frees the box when
        // it is dismissed.
        auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Heads up"),
                                    QStringLiteral("Message box text"), QMessageBox::Ok, &window);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->show();
    });
    onKey(Qt::Key_F12, [sentinel, &sentinelCount] {
        // Each press yields a new text, so every press produces its own change.
        sentinel->setText(QStringLiteral("Sentinel %1").arg(++sentinelCount));
    });

    window.show();
    // The window starts with the focus in the guess field, where Enter updates the status.
    edit->setFocus();
    return app.exec();
}
