#include "web/adpane.h"

#include <QPainter>
#include <QTimer>
#include <QUrl>

#if QEX_WITH_AD_PANE
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#endif

namespace qex {

AdPane::AdPane(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::TabFocus);
}

AdPane::~AdPane()
{
#if QEX_WITH_AD_PANE
    // A page must go before the profile it uses.
    delete m_view;
    m_view = nullptr;
#endif
}

bool AdPane::isBuiltIn()
{
    return QEX_WITH_AD_PANE;
}

void AdPane::navigate(const QString &address)
{
    m_navigations << address;
#if QEX_WITH_AD_PANE
    if (m_view)
        m_view->load(QUrl(address));
#endif
}

void AdPane::paintEvent(QPaintEvent *)
{
    // What an empty browser shows until the real one takes over.
    QPainter(this).fillRect(rect(), Qt::white);
    if (!m_creationScheduled && isBuiltIn()) {
        m_creationScheduled = true;
        QTimer::singleShot(0, this, &AdPane::createView);
    }
}

void AdPane::createView()
{
#if QEX_WITH_AD_PANE
    // Off the record: no cache, cookies or storage reach the disk; nothing is kept between runs.
    m_profile = new QWebEngineProfile(this);
    m_view = new QWebEngineView(this);
    m_view->setPage(new QWebEnginePage(m_profile, m_view));
    m_view->setGeometry(rect());
    setFocusProxy(m_view);
    m_view->show();
    if (!m_navigations.isEmpty())
        m_view->load(QUrl(m_navigations.constLast()));
    emit viewCreated();
#endif
}

} // namespace qex
