#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace qex {

// Hands page addresses to the desktop, which opens them in the default browser. What the
// desktop makes of them is not examined, and nothing is read back.
class UrlOpener : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The owner is the window the page is opened for; Qt on Linux has no use for it, so it
    // is only reported.
    void open(const QString &address, QWidget *owner);

signals:
    void opened(const QString &address, QWidget *owner);
};

} // namespace qex
