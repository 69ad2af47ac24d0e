#include "ui/fixedframe.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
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

xcb_connection_t *x11Connection()
{
    // Other platforms (offscreen among them) may answer for X11 without an X connection.
    if (QGuiApplication::platformName() != u"xcb")
        return nullptr;
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The hints' atom, asked for as soon as a fixed window is made and read when it is first
// shown: the server has answered by then, so showing does not wait for it. One connection
// serves the whole run, and so does the atom.
class MotifHintsAtom
{
public:
    static void request(xcb_connection_t *connection)
    {
        if (s_atom != XCB_ATOM_NONE || s_requested)
            return;
        static constexpr char name[] = "_MOTIF_WM_HINTS";
        s_cookie = xcb_intern_atom(connection, 0, std::strlen(name), name);
        s_requested = true;
        xcb_flush(connection);
    }

    static xcb_atom_t get(xcb_connection_t *connection)
    {
        request(connection);
        if (s_requested) {
            s_requested = false;
            if (xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, s_cookie, nullptr)) {
                s_atom = reply->atom;
                std::free(reply);
            }
        }
        return s_atom;
    }

private:
    static inline xcb_intern_atom_cookie_t s_cookie{};
    static inline bool s_requested = false;
    static inline xcb_atom_t s_atom = XCB_ATOM_NONE;
};

// What the frame of an X11 window manager may offer, in the Motif hints: Qt always lists the
// resize function there, even for a window whose minimum and maximum sizes are equal, and
// window managers that go by these hints offer resizing and maximising for it. Written before
// the window is mapped.
void describeFrameToX11(QWidget *widget)
{
    xcb_connection_t *connection = widget->windowHandle() ? x11Connection() : nullptr;
    if (!connection)
        return;
    enum : std::uint32_t { Functions = 1, Decorations = 2 };
    enum : std::uint32_t { FuncMove = 4, FuncMinimise = 8, FuncClose = 32 };
    enum : std::uint32_t { DecorBorder = 2, DecorTitle = 8, DecorMenu = 16, DecorMinimise = 32 };
    const Qt::WindowFlags flags = widget->windowFlags();
    std::uint32_t functions = FuncMove;
    std::uint32_t decorations = DecorBorder | DecorTitle;
    if (flags & Qt::WindowSystemMenuHint)
        decorations |= DecorMenu;
    if (flags & Qt::WindowMinimizeButtonHint) {
        functions |= FuncMinimise;
        decorations |= DecorMinimise;
    }
    if (flags & Qt::WindowCloseButtonHint)
        functions |= FuncClose;
    const xcb_atom_t atom = MotifHintsAtom::get(connection);
    if (atom == XCB_ATOM_NONE)
        return;
    const std::uint32_t hints[5] = {Functions | Decorations, functions, decorations, 0, 0};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(widget->winId()), atom, atom, 32, 5, hints);
    xcb_flush(connection);
}

class FixedFrame : public QObject
{
public:
    explicit FixedFrame(QWidget *window) : QObject(window), m_window(window)
    {
        window->installEventFilter(this);
        if (xcb_connection_t *connection = x11Connection())
            MotifHintsAtom::request(connection);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Sent before the window is mapped, which it is at every show.
        if (event->type() == QEvent::Show)
            describeFrameToX11(m_window);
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
