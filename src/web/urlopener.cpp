/*
 * Reports each address through opened, then passes it to the desktop's default browser.
 */
#include "web/urlopener.h"

#include <QDesktopServices>
#include <QUrl>

namespace qex {

void UrlOpener::open(const QString &address, QWidget *owner)
{
    emit opened(address, owner);
    QDesktopServices::openUrl(QUrl(address, QUrl::StrictMode));
}

} // namespace qex
