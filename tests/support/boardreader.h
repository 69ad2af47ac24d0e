#pragma once

#include "game/game.h"
#include "support/gamepattern.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QWidget>

namespace qex::test {

// A control by its objectName; a missing one is a failure of the layout, not of the caller.
template<typename T = QWidget>
T *control(const QObject *root, const QString &name)
{
    T *found = root->findChild<T *>(name);
    if (!found)
        qFatal("No control named %s", qPrintable(name));
    return found;
}

inline QString indexed(const char *array, int i) { return QStringLiteral("%1(%2)").arg(QLatin1String(array)).arg(i); }
inline QString caption(const QObject *root, const QString &name) { return control<QLabel>(root, name)->text(); }
inline QString boxText(const QObject *root, const QString &name) { return control<QLineEdit>(root, name)->text(); }
inline bool shown(const QObject *root, const QString &name) { return !control(root, name)->isHidden(); }

// The letter row as a player sees it: a shown letter (or the blank of a gap), "_" for an
// underlined empty cell, "." for an unused cell; trailing unused cells are left off.
inline QString boardPattern(const QObject *main)
{
    QString out;
    for (int i = 0; i < Game::kCells; ++i) {
        const QString c = caption(main, indexed("Letter1", i));
        out += !c.isEmpty() ? c : shown(main, indexed("WLine1", i)) ? QStringLiteral("_") : QStringLiteral(".");
    }
    while (out.endsWith(u'.'))
        out.chop(1);
    return out;
}

inline int stripsShown(const QObject *main)
{
    int count = 0;
    for (int i = 0; i < Game::kStrips; ++i)
        count += shown(main, indexed("Image1", i));
    return count;
}

inline void trigger(const QObject *main, const char *action)
{
    control<QAction>(main, QLatin1String(action))->trigger();
}

} // namespace qex::test
