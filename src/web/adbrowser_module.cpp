// The ad pane's browser, built as a module that the game loads once its window is on screen.
#include "web/adbrowser.h"

#include <QObject>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace qex {

class WebEngineAdBrowser : public QObject, public AdBrowser
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QexAdBrowser_iid)
    Q_INTERFACES(qex::AdBrowser)

public:
    QWidget *createView(QWidget *parent) override
    {
        // Off the record: no cache, cookies or storage reach the disk; nothing is kept between
        // runs. The page owns its profile so that, as WebEngine requires, it goes first.
        auto *view = new QWebEngineView(parent);
        auto *profile = new QWebEngineProfile;
        auto *page = new QWebEnginePage(profile, view);
        profile->setParent(page);
        view->setPage(page);
        return view;
    }

    void load(QWidget *view, const QUrl &url) override
    {
        if (auto *webView = qobject_cast<QWebEngineView *>(view))
            webView->load(url);
    }

    void runJavaScript(QWidget *view, const QString &script,
                       const std::function<void(const QVariant &)> &resultCallback) override
    {
        if (auto *webView = qobject_cast<QWebEngineView *>(view))
            webView->page()->runJavaScript(script, resultCallback);
    }
};

} // namespace qex

#include "adbrowser_module.moc"
