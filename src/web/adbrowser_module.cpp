// The ad pane's browser, built as a module that the game loads once its window is on screen.
#include "web/adbrowser.h"

#include <QDesktopServices>
#include <QLoggingCategory>
#include <QObject>
#include <QQuickWindow>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace qex {

namespace {

// What the ad page writes to its console is the page's business, not the player's: off
// unless asked for (QT_LOGGING_RULES="qex.adpane.console.info=true").
Q_LOGGING_CATEGORY(lcConsole, "qex.adpane.console", QtWarningMsg)

class AdPage : public QWebEnginePage
{
public:
    AdPage(QWebEngineProfile *profile, QObject *parent)
        : QWebEnginePage(profile, parent)
    {
        // A failed load leaves an empty page (which the pane keeps hidden) instead of
        // Chromium's error page with its buttons and links.
        settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
        // The page is shown next to the boxes the player types into: loading it, or reloading,
        // must not take the keyboard from them.
        settings()->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
        // A link that asks for a window of its own opens in the player's browser, as it would
        // from any page; windows a script opens by itself are not shown.
        connect(this, &QWebEnginePage::newWindowRequested, this, [](QWebEngineNewWindowRequest &request) {
            if (request.isUserInitiated())
                QDesktopServices::openUrl(request.requestedUrl());
        });
    }

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &message, int line,
                                  const QString &source) override
    {
        qCInfo(lcConsole, "%s:%d: %s", qPrintable(source), line, qPrintable(message));
    }
};

} // namespace

class WebEngineAdBrowser : public QObject, public AdBrowser
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QexAdBrowser_iid)
    Q_INTERFACES(qex::AdBrowser)

public:
    WebEngineAdBrowser()
    {
        // The view draws through Qt Quick's software renderer, into the window's own backing
        // store. With the default (OpenGL) renderer its surface is a texture, and a texture
        // child makes Qt destroy the window it lands in and create it again with an OpenGL
        // surface: the main window the player already sees would be replaced. Chromium then
        // renders without the GPU, which is plenty for the pane's one small page.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    }

    QWidget *createView(QWidget *parent, std::function<void(bool)> loadFinished) override
    {
        // Off the record: no cache, cookies or storage reach the disk; nothing is kept between
        // runs. The page owns its profile so that, as WebEngine requires, it goes first.
        auto *view = new QWebEngineView(parent);
        auto *profile = new QWebEngineProfile;
        auto *page = new AdPage(profile, view);
        profile->setParent(page);
        view->setPage(page);
        // The page's own context menu handlers still run; the browser adds no menu.
        view->setContextMenuPolicy(Qt::NoContextMenu);
        connect(view, &QWebEngineView::loadFinished, view, std::move(loadFinished));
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
