#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

namespace qex {

class AdBrowser;

// The ad pane: an embedded browser given one address at start and otherwise left alone.
// Creating a browser is slow, so the view is made only once the pane has first been painted,
// and WebEngine is loaded only then (see adbrowser.h); a request made before then is carried
// out by the view when it arrives.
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
    // built without the pane or its module cannot be loaded.
    QWidget *view() const { return m_view; }
    // The module behind the view, once loaded.
    AdBrowser *browser() const { return m_browser; }
    static bool isBuiltIn();

signals:
    void viewCreated();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void createView();

    QStringList m_navigations;
    bool m_creationScheduled = false;
    bool m_browserEnabled = true;
    AdBrowser *m_browser = nullptr;
    QWidget *m_view = nullptr;
};

} // namespace qex
