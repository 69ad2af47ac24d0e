#pragma once

class QLabel;
class QWidget;

namespace qex::accessibility {

// What assistive technology reads of a window is its tree of accessible objects. Decoration
// (the strips of the figure) and cells with nothing in them only clutter it for a player who
// listens: these calls keep them out. The container whose children are kept out must be
// marked before anything asks for its accessible interface, that is, right after it is made.
void pruneChildren(QWidget *container);
// Installs the game's accessible interfaces (the panels read as panes); once per application,
// before the first window is made.
void install();
void hideFromTree(QWidget *decoration);
void hideWhileEmpty(QLabel *label);
// The label is read as a notification (its text is its name), spoken whenever it is shown.
// Before anything asks for its accessible interface.
void markAsNotification(QLabel *label);
// The widget is read as a status bar. A screen reader speaks a notification in a status bar
// without naming its role each time.
void markAsStatusBar(QWidget *bar);

} // namespace qex::accessibility
