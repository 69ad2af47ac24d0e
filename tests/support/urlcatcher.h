#pragma once

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QUrl>

namespace qex::test {

// Takes every address meant for the default browser while it lives, so no test ever opens
// one; they are kept in order.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;

    UrlCatcher()
    {
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
    }
    ~UrlCatcher() override
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    }

public slots:
    void open(const QUrl &url) { opened << url; }
};

} // namespace qex::test
