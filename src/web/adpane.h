#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace qex {

class AdBrowser;

// The ad pane: an embedded browser given one address at start and otherwise left alone.
// Creating a browser is slow, so the view is made only once the pane has first been painted,
// and WebEngine is loaded only then (see adbrowser.h); a request made before then is carried
// out by the view when it arrives.
// The pane is plain white until a page has arrived and whenever a load fails: no error page,
// no browser menu, nothing to operate. When the browser cannot start (see loadBrowser in
// adpane.cpp) it says why in one line and stays white; the game goes on.
class AdPane : public QWidget
{
    Q_OBJECT
public:
    explicit AdPane(QWidget *parent = nullptr);

    void navigate(const QString &address);

    // Tests that drive the window turn the browser off: the pane then stays plain white and
    // only records the navigation requests. On by default.
    void setBrowserEnabled(bool enabled) { m_browserEnabled = enabled; }
    bool isBrowserEnabled() const { return m_browserEnabled; }

    // Every navigation request made, in order.
    QStringList navigations() const { return m_navigations; }
    // The browser (a QWebEngineView): null until it exists, and always when the program is
    // built without the pane or the browser cannot start. Hidden while no page is shown.
    QWidget *view() const { return m_view; }
    // The module behind the view, once loaded.
    AdBrowser *browser() const { return m_browser; }
    static bool isBuiltIn();

    // Whether Chromium would abort this whole process on start: it refuses to run as root
    // with its sandbox on. It reads the sandbox switches as WebEngine does: the variable
    // QTWEBENGINE_DISABLE_SANDBOX (set at all), --no-sandbox in QTWEBENGINE_CHROMIUM_FLAGS or,
    // when that is unset, among the program's arguments after --webEngineArgs.
    static bool sandboxRefusesRoot(bool root, const QProcessEnvironment &environment,
                                   const QStringList &arguments);

    // Where the browser module is looked for (relative to the program's directory) and the
    // symbol of Qt GUI that sets the shared OpenGL context; empty restores the default. Tests
    // name what does not exist to take the paths of a missing module or of a Qt without it.
    static void setBrowserModule(const QString &relativePath);
    static void setShareContextSetter(const QByteArray &symbol);

signals:
    void viewCreated();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void createView();
    void pageLoaded(bool ok);

    QStringList m_navigations;
    bool m_creationScheduled = false;
    bool m_browserEnabled = true;
    AdBrowser *m_browser = nullptr;
    QWidget *m_view = nullptr;
};

} // namespace qex
