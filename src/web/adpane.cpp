#include "web/adpane.h"

#include <QPainter>
#include <QTimer>
#include <QUrl>

#if QEX_WITH_AD_PANE
#include "web/adbrowser.h"

#include <QCoreApplication>
#include <QDir>
#include <QOpenGLContext>
#include <QPluginLoader>

QT_BEGIN_NAMESPACE
// Exported by Qt GUI but not public API; Qt WebEngine sets the context the same way.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
QT_END_NAMESPACE
#endif

namespace qex {

#if QEX_WITH_AD_PANE
namespace {

// Qt WebEngine needs the OpenGL context that Qt shares between all others, and crashes
// without it. Qt makes it in the QApplication constructor only when Qt::AA_ShareOpenGLContexts
// is set (as linking WebEngine does), and loading the GL driver for it is the slowest step of
// start-up. Made here instead, after the first paint and before WebEngine loads, so that
// WebEngine finds it and does not warn.
void ensureGlobalShareContext()
{
    if (QOpenGLContext::globalShareContext())
        return;
    auto *context = new QOpenGLContext(qApp);
    context->create();
    qt_gl_set_global_share_context(context);
}

AdBrowser *loadBrowser()
{
    ensureGlobalShareContext();
    // The module sits where it is installed relative to the program, in the build tree too.
    const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(QEX_AD_BROWSER_PATH));
    QPluginLoader loader(path);
    // WebEngine cannot be unloaded safely; it stays for the rest of the run.
    loader.setLoadHints(QLibrary::PreventUnloadHint);
    auto *browser = qobject_cast<AdBrowser *>(loader.instance());
    if (!browser)
        qWarning("The ad pane stays empty: %s: %s", qPrintable(QDir::cleanPath(path)), qPrintable(loader.errorString()));
    return browser;
}

} // namespace
#endif

AdPane::AdPane(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::TabFocus);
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
        m_browser->load(m_view, QUrl(address));
#endif
}

void AdPane::paintEvent(QPaintEvent *)
{
    // What an empty browser shows until the real one takes over.
    QPainter(this).fillRect(rect(), Qt::white);
    if (!m_creationScheduled && isBuiltIn() && m_browserEnabled) {
        m_creationScheduled = true;
        QTimer::singleShot(0, this, &AdPane::createView);
    }
}

void AdPane::createView()
{
#if QEX_WITH_AD_PANE
    m_browser = loadBrowser();
    if (!m_browser)
        return;
    m_view = m_browser->createView(this);
    m_view->setGeometry(rect());
    setFocusProxy(m_view);
    m_view->show();
    if (!m_navigations.isEmpty())
        m_browser->load(m_view, QUrl(m_navigations.constLast()));
    emit viewCreated();
#endif
}

} // namespace qex
