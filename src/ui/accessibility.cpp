/*
 * Supplies accessible interfaces chosen by dynamic properties that the public calls set on
 * widgets. The factory is installed once; Qt asks it when an object's interface is first needed,
 * so a mark set afterwards is not seen. Marked labels read as notifications, marked widgets as
 * status bars, every Picture as a pane, and marked containers as pruned clients or dialogs. Pruned
 * containers list only the children that keptOut lets through.
 */
#include "ui/accessibility.h"

#include "ui/picture.h"

#include <QAccessibleWidget>
#include <QDialog>
#include <QLabel>
#include <QWidget>

namespace qex::accessibility {

namespace {

constexpr char kPrunes[] = "qexPrunesChildren";
constexpr char kHidden[] = "qexHiddenFromTree";
constexpr char kHiddenWhileEmpty[] = "qexHiddenWhileEmpty";
constexpr char kNotification[] = "qexNotification";
constexpr char kStatusBar[] = "qexStatusBar";

// Windows are kept out, as are widgets marked hidden. A label marked hidden-while-empty is kept
// out while its trimmed text is empty, which includes the single blank of a phrase's gap. A marked
// widget that is not a label stays in.
bool keptOut(const QWidget *w)
{
    if (w->isWindow() || w->property(kHidden).toBool())
        return true;
    if (w->property(kHiddenWhileEmpty).toBool())
        if (const auto *label = qobject_cast<const QLabel *>(w))
            return label->text().trimmed().isEmpty(); // the gap of a phrase shows nothing either
    return false;
}

// A container that lists only the children a listener needs.
class PrunedContainer : public QAccessibleWidget
{
public:
    explicit PrunedContainer(QWidget *w, QAccessible::Role role = QAccessible::Client) : QAccessibleWidget(w, role) {}

    // The kept list is rebuilt on each call, so counts and indices follow label text as it
    // changes.
    int childCount() const override { return int(children().size()); }

    QAccessibleInterface *child(int index) const override
    {
        const QList<QWidget *> kept = children();
        return index >= 0 && index < kept.size() ? QAccessible::queryAccessibleInterface(kept.at(index)) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // A child that is kept out is not in the list, so it gets -1.
        return child ? int(children().indexOf(child->object())) : -1;
    }

private:
    QList<QWidget *> children() const
    {
        QList<QWidget *> kept;
        for (QObject *o : widget()->children())
            if (auto *w = qobject_cast<QWidget *>(o); w && !keptOut(w))
                kept << w;
        return kept;
    }
};

// A label read as a notification: its text is its name. A screen reader speaks it each time it
// is shown.
class Notification : public QAccessibleWidget
{
public:
    explicit Notification(QLabel *label) : QAccessibleWidget(label, QAccessible::Notification) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return static_cast<const QLabel *>(object())->text();
        return QAccessibleWidget::text(t);
    }
};

// The picture panels group the controls painted on them, so they read as panes.
QAccessibleInterface *factory(const QString &, QObject *object)
{
    // The order decides between marks: a notification mark wins over a status-bar mark, and any
    // Picture becomes a pane whether or not it is pruned. A null result leaves the object to Qt's
    // own interfaces.
    if (auto *label = qobject_cast<QLabel *>(object); label && label->property(kNotification).toBool())
        return new Notification(label);
    if (auto *w = qobject_cast<QWidget *>(object); w && w->property(kStatusBar).toBool())
        return new QAccessibleWidget(w, QAccessible::StatusBar);
    if (auto *picture = qobject_cast<Picture *>(object))
        return new PrunedContainer(picture, QAccessible::Pane);
    if (auto *w = qobject_cast<QWidget *>(object); w && w->property(kPrunes).toBool())
        return new PrunedContainer(w, qobject_cast<QDialog *>(w) ? QAccessible::Dialog : QAccessible::Client);
    return nullptr;
}

} // namespace

void install()
{
    // A function-local static is initialised once, so repeated calls install the factory only
    // once.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

void pruneChildren(QWidget *container)
{
    install();
    container->setProperty(kPrunes, true);
}

void hideFromTree(QWidget *decoration)
{
    // Sets only a property and installs nothing: it matters only under a container that is already
    // pruned.
    decoration->setProperty(kHidden, true);
}

void markAsNotification(QLabel *label)
{
    install();
    label->setProperty(kNotification, true);
}

void markAsStatusBar(QWidget *bar)
{
    install();
    bar->setProperty(kStatusBar, true);
}

void hideWhileEmpty(QLabel *label)
{
    label->setProperty(kHiddenWhileEmpty, true);
}

} // namespace qex::accessibility
