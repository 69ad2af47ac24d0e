#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class QWebEngineProfile;
class QWebEngineView;

namespace qex {

// The ad pane: an embedded browser given one address at start and otherwise left alone.
// Creating a browser is slow, so the view is made only once the pane has first been painted;
// a request made before then is carried out by the view when it arrives.
class AdPane : public QWidget
{
    Q_OBJECT
public:
    explicit AdPane(QWidget *parent = nullptr);
    ~AdPane() override;

    void navigate(const QString &address);

    // Every navigation request made, in order.
    QStringList navigations() const { return m_navigations; }
    // Null until the view exists, and always when the program is built without the pane.
    QWebEngineView *view() const { return m_view; }
    static bool isBuiltIn();

signals:
    void viewCreated();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void createView();

    QStringList m_navigations;
    bool m_creationScheduled = false;
    QWebEngineProfile *m_profile = nullptr;
    QWebEngineView *m_view = nullptr;
};

} // namespace qex
