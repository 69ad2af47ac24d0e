#include "web/adpane.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPainter>
#include <QTimer>
#include <QUrl>

#if QEX_WITH_AD_PANE
#include "web/adbrowser.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QOpenGLContext>
#include <QPluginLoader>

#include <dlfcn.h>
#include <unistd.h>
#endif

namespace qex {

#if QEX_WITH_AD_PANE
namespace {

QString &browserModule()
{
    static QString path = QStringLiteral(QEX_AD_BROWSER_PATH);
    return path;
}

// qt_gl_set_global_share_context(QOpenGLContext *): exported by Qt GUI but no public API, so
// it is looked up, not linked; a Qt without it must still run the game.
constexpr char kShareContextSetter[] = "_Z30qt_gl_set_global_share_contextP14QOpenGLContext";

QByteArray &shareContextSetter()
{
    static QByteArray symbol(kShareContextSetter);
    return symbol;
}

using SetShareContext = void (*)(QOpenGLContext *);

SetShareContext resolveShareContextSetter()
{
    // Asked of the library that holds Qt GUI, so that no other library's symbol can answer.
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void *>(&QOpenGLContext::globalShareContext), &info) || !info.dli_fname)
        return nullptr;
    void *gui = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    if (!gui)
        return nullptr;
    auto *setter = reinterpret_cast<SetShareContext>(dlsym(gui, shareContextSetter().constData()));
    dlclose(gui); // only drops the reference RTLD_NOLOAD took; Qt GUI stays
    return setter;
}

void warnEmpty(const QString &why)
{
    qWarning("The ad pane stays empty: %s", qPrintable(why));
}

// Every reason the browser may not start is checked before WebEngine is loaded, because
// WebEngine either aborts the process (as root, sandboxed) or crashes (without the shared
// OpenGL context). Each ends here with one line saying why, and the pane stays white.
AdBrowser *loadBrowser()
{
    if (AdPane::sandboxRefusesRoot(getuid() == 0 || geteuid() == 0, QProcessEnvironment::systemEnvironment(),
                                   QCoreApplication::arguments())) {
        warnEmpty(QStringLiteral("its browser does not run as root with its sandbox on "
                                 "(set QTWEBENGINE_DISABLE_SANDBOX=1 to run it without)"));
        return nullptr;
    }
    // The module sits where it is installed relative to the program, in the build tree too.
    const QString path = QDir::cleanPath(QDir(QCoreApplication::applicationDirPath()).filePath(browserModule()));
    if (!QFileInfo::exists(path)) {
        warnEmpty(QStringLiteral("%1 is missing").arg(path));
        return nullptr;
    }
    // Qt WebEngine looks for the OpenGL context that Qt shares between all others when it
    // starts, and complains on stderr without it (even though the module draws in software,
    // see adbrowser_module.cpp). Qt makes it in the QApplication constructor only when
    // Qt::AA_ShareOpenGLContexts is set (as linking WebEngine does), and loading the GL driver
    // for it is the slowest step of start-up. Made here instead, after the first paint. If it
    // cannot be created (no OpenGL), WebEngine still runs.
    if (!QOpenGLContext::globalShareContext()) {
        const SetShareContext setShareContext = resolveShareContextSetter();
        if (!setShareContext) {
            warnEmpty(QStringLiteral("this Qt GUI library has no %1, which its browser needs")
                          .arg(QString::fromLatin1(shareContextSetter())));
            return nullptr;
        }
        auto *context = new QOpenGLContext(qApp);
        context->create();
        setShareContext(context);
    }
    // WebEngine reports its whole set-up on start; the player has no use for it. Set as rules,
    // so QT_LOGGING_RULES can still turn it on.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    QPluginLoader loader(path);
    // WebEngine cannot be unloaded safely; it stays for the rest of the run.
    loader.setLoadHints(QLibrary::PreventUnloadHint);
    auto *browser = qobject_cast<AdBrowser *>(loader.instance());
    if (!browser)
        warnEmpty(QStringLiteral("%1: %2").arg(path, loader.errorString().simplified()));
    return browser;
}

} // namespace
#endif

AdPane::AdPane(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::TabFocus);
    // Neither the pane nor the window under it offers a menu here.
    setContextMenuPolicy(Qt::PreventContextMenu);
    // What a listener hears on the pane: whether there is anything in it.
    setAccessibleDescription(QStringLiteral("No page"));
}

bool AdPane::isBuiltIn()
{
    return QEX_WITH_AD_PANE;
}

bool AdPane::sandboxRefusesRoot(bool root, const QProcessEnvironment &environment, const QStringList &arguments)
{
    if (!root || environment.contains(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX")))
        return false;
    // WebEngine takes its switches from the variable when it is set, and then ignores the
    // program's arguments.
    const QString flagsVariable = QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS");
    QStringList switches;
    if (environment.contains(flagsVariable))
        switches = environment.value(flagsVariable).split(u' ', Qt::SkipEmptyParts);
    else if (const qsizetype marker = arguments.indexOf(QStringLiteral("--webEngineArgs")); marker >= 0)
        switches = arguments.mid(marker + 1);
    return !switches.contains(QStringLiteral("--no-sandbox"));
}

void AdPane::setBrowserModule(const QString &relativePath)
{
#if QEX_WITH_AD_PANE
    browserModule() = relativePath.isEmpty() ? QStringLiteral(QEX_AD_BROWSER_PATH) : relativePath;
#else
    Q_UNUSED(relativePath)
#endif
}

void AdPane::setShareContextSetter(const QByteArray &symbol)
{
#if QEX_WITH_AD_PANE
    shareContextSetter() = symbol.isEmpty() ? QByteArray(kShareContextSetter) : symbol;
#else
    Q_UNUSED(symbol)
#endif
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
    // What an empty browser shows, and all the pane shows while no page is there.
    QPainter(this).fillRect(rect(), Qt::white);
    if (!m_creationScheduled && isBuiltIn() && m_browserEnabled) {
        m_creationScheduled = true;
        QTimer::singleShot(0, this, &AdPane::createView);
    }
}

void AdPane::resizeEvent(QResizeEvent *)
{
    if (m_view)
        m_view->setGeometry(rect());
}

void AdPane::createView()
{
#if QEX_WITH_AD_PANE
    m_browser = loadBrowser();
    if (!m_browser)
        return;
    m_view = m_browser->createView(this, [this](bool ok) { pageLoaded(ok); });
    m_view->setGeometry(rect());
    // Shown once a page has arrived; a child made after its parent is shown starts hidden.
    m_view->hide();
    if (!m_navigations.isEmpty())
        m_browser->load(m_view, QUrl(m_navigations.constLast()));
    emit viewCreated();
#endif
}

void AdPane::pageLoaded(bool ok)
{
    setAccessibleDescription(ok ? QStringLiteral("Page shown") : QStringLiteral("No page"));
    if (ok) {
        if (m_view->isHidden()) {
            const bool focused = hasFocus();
            m_view->show();
            if (focused)
                m_view->setFocus(Qt::OtherFocusReason);
        }
    } else if (!m_view->isHidden()) {
        // Back to the plain pane, keeping the focus where the player left it.
        const bool focused = m_view->isAncestorOf(QApplication::focusWidget());
        m_view->hide();
        if (focused)
            setFocus(Qt::OtherFocusReason);
    }
}

void AdPane::focusInEvent(QFocusEvent *event)
{
    if (!m_view || m_view->isHidden())
        return;
    // With a page shown the pane is only the way into it. The reason goes along: the browser
    // starts at the page's first link when Tab brings the focus, at its last on Shift+Tab.
    // Out of the page again: focusNextPrevChild below.
    m_view->setFocus(event->reason());
}

bool AdPane::focusNextPrevChild(bool next)
{
    // Tab past the page's last link (Shift+Tab before its first) ends here: on to the pane's
    // neighbour in the window's chain. The browser's own widgets, made after the window's tab
    // order was set, lie elsewhere in that chain and are passed over.
    QWidget *neighbour = this;
    do {
        neighbour = next ? neighbour->nextInFocusChain() : neighbour->previousInFocusChain();
        if (neighbour == this)
            return false;
    } while (isAncestorOf(neighbour) || neighbour->window() != window() || !neighbour->isEnabled()
             || !neighbour->isVisible() || !(neighbour->focusPolicy() & Qt::TabFocus));
    neighbour->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

} // namespace qex
