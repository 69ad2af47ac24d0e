#pragma once

#include <QtPlugin>

#include <functional>

class QString;
class QUrl;
class QVariant;
class QWidget;

namespace qex {

// The browser behind the ad pane. It lives in a module of its own, the only code that links
// Qt WebEngine, so that neither WebEngine's libraries nor what they set up in QApplication
// delay the game's window; the pane loads it after its first paint.
class AdBrowser
{
public:
    virtual ~AdBrowser() = default;

    // A browser view (a QWebEngineView) on an off-the-record profile, as a child of parent.
    // It shows no error page and no context menu of its own. After every load, loadFinished
    // says whether a page arrived: false for a failed connection and for an HTTP error.
    // Deleting the view deletes its page and profile.
    virtual QWidget *createView(QWidget *parent, std::function<void(bool ok)> loadFinished) = 0;
    virtual void load(QWidget *view, const QUrl &url) = 0;
    // Runs a script in the view's page; the result arrives later through the callback.
    virtual void runJavaScript(QWidget *view, const QString &script,
                               const std::function<void(const QVariant &)> &resultCallback) = 0;
};

} // namespace qex

#define QexAdBrowser_iid "example.qexhangman.AdBrowser/1.2"
Q_DECLARE_INTERFACE(qex::AdBrowser, QexAdBrowser_iid)
