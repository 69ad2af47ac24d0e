#include "ui/fixedframe.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <cstdint>
#include <dlfcn.h>

namespace qex {

namespace {

constexpr Qt::WindowStates kGrowing = Qt::WindowMaximized | Qt::WindowFullScreen;

// Requests of xdg_toplevel (xdg-shell), by their numbers in the protocol.
enum XdgToplevelRequest : std::uint32_t { UnsetMaximized = 10, UnsetFullscreen = 12 };

using Marshal = void (*)(void *proxy, std::uint32_t opcode, ...);

// wl_proxy_marshal of the Wayland client library that the platform plugin has loaded; looked up,
// not linked, since the game runs on X11 too.
Marshal waylandMarshal()
{
    void *library = dlopen("libwayland-client.so.0", RTLD_LAZY | RTLD_NOLOAD);
    if (!library)
        return nullptr;
    auto *marshal = reinterpret_cast<Marshal>(dlsym(library, "wl_proxy_marshal"));
    dlclose(library); // only drops the reference RTLD_NOLOAD took
    return marshal;
}

// Qt 6.4 sends a state request to the compositor only where it differs from the state the
// compositor last granted; a request not yet answered cannot be taken back through Qt.
void withdrawOnWayland(QWindow *window, Qt::WindowStates asked)
{
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return;
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    void *toplevel = native ? native->nativeResourceForWindow("xdg_toplevel", window) : nullptr;
    const Marshal marshal = toplevel ? waylandMarshal() : nullptr;
    if (!marshal)
        return;
    if (asked & Qt::WindowMaximized)
        marshal(toplevel, UnsetMaximized);
    if (asked & Qt::WindowFullScreen)
        marshal(toplevel, UnsetFullscreen);
}

class FixedFrame : public QObject
{
public:
    explicit FixedFrame(QWidget *window) : QObject(window), m_window(window)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The native window exists from the first show on; it is the one that hears requests.
        if (event->type() == QEvent::Show && !m_watched && m_window->windowHandle()) {
            m_watched = true;
            QWindow *window = m_window->windowHandle();
            connect(window, &QWindow::windowStateChanged, this, [window](Qt::WindowState) {
                const Qt::WindowStates asked = window->windowStates() & kGrowing;
                if (!asked)
                    return;
                withdrawOnWayland(window, asked);
                window->setWindowStates(window->windowStates() & ~kGrowing);
            });
        }
        return false;
    }

private:
    QWidget *m_window;
    bool m_watched = false;
};

} // namespace

void holdFixedFrame(QWidget *window)
{
    new FixedFrame(window);
}

} // namespace qex
