/*
 * Answers questions about the running desktop by asking the X server over Qt's own connection.
 * Wayland is settled from the platform name alone, and a platform that is neither Wayland nor X11,
 * or a build without XCB, gets false. The X11 answers are not cached here: each call makes round
 * trips to the server, so frequent callers should keep the result for a while. Replies are
 * allocated by XCB and freed through unique_ptr, and a missing reply counts as a negative answer.
 */
#include "controls/WindowSystem.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QWindow>

#ifdef BV_HAVE_XCB
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>
#endif

namespace WindowSystem {

namespace {

bool onWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

#ifdef BV_HAVE_XCB
// The connection belongs to Qt and must not be closed by callers. Null means that the application
// does not run on X11.
xcb_connection_t *x11Connection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The screen number of the display the application was started on (":0.1" is screen 1).
int x11ScreenNumber()
{
    // Only a dot after the last colon starts a screen number: ":0" gives 0, and so does
    // "my.host:0", whose dot is part of the host name.
    const QByteArray display = qgetenv("DISPLAY");
    const int dot = display.lastIndexOf('.');
    const int colon = display.lastIndexOf(':');
    return dot > colon ? std::atoi(display.constData() + dot + 1) : 0;
}

// Steps through the server's list of screens; a number past its end gives nullptr.
xcb_screen_t *x11Screen(xcb_connection_t *connection)
{
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = x11ScreenNumber(); i > 0 && it.rem > 0; --i)
        xcb_screen_next(&it);
    return it.rem > 0 ? it.data : nullptr;
}

// Waits for the server's reply. XCB_ATOM_NONE means that the request failed or, with onlyIfExists,
// that no client has created the name yet.
xcb_atom_t atom(xcb_connection_t *connection, const QByteArray &name, bool onlyIfExists)
{
    const auto cookie =
        xcb_intern_atom(connection, onlyIfExists, uint16_t(name.size()), name.constData());
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}
#endif

} // namespace

bool compositingActive()
{
    if (onWayland())
        return true;
#ifdef BV_HAVE_XCB
    if (xcb_connection_t *connection = x11Connection()) {
        // The selection is named per screen, such as _NET_WM_CM_S0 for screen 0. Asking only for
        // an existing atom avoids creating the name, and its absence already shows that no
        // compositor has claimed it.
        const xcb_atom_t selection =
            atom(connection, "_NET_WM_CM_S" + QByteArray::number(x11ScreenNumber()), true);
        if (selection == XCB_ATOM_NONE)
            return false;
        std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
            xcb_get_selection_owner_reply(connection,
                                          xcb_get_selection_owner(connection, selection), nullptr),
            &std::free);
        return owner && owner->owner != XCB_NONE;
    }
#endif
    return false;
}

bool windowManagerRunning()
{
    if (onWayland())
        return true;
#ifdef BV_HAVE_XCB
    if (xcb_connection_t *connection = x11Connection()) {
        xcb_screen_t *screen = x11Screen(connection);
        const xcb_atom_t check = atom(connection, "_NET_SUPPORTING_WM_CHECK", true);
        if (!screen || check == XCB_ATOM_NONE)
            return false;
        // The root names the manager's check window, which names itself while the manager
        // runs; a manager that has quit leaves the root's entry behind.
        auto checkWindowOf = [&](xcb_window_t window) -> xcb_window_t {
            // The length of 1 counts units of 32 bits, so a complete answer has 4 bytes. A window
            // that no longer exists gives no reply and ends as XCB_NONE.
            std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
                xcb_get_property_reply(
                    connection,
                    xcb_get_property(connection, false, window, check, XCB_ATOM_WINDOW, 0, 1),
                    nullptr),
                &std::free);
            if (!reply || reply->type != XCB_ATOM_WINDOW ||
                xcb_get_property_value_length(reply.get()) < 4)
                return XCB_NONE;
            return *static_cast<xcb_window_t *>(xcb_get_property_value(reply.get()));
        };
        const xcb_window_t child = checkWindowOf(screen->root);
        // The second look asks the check window about itself, so a stale entry on the root does
        // not pass for a running manager.
        return child != XCB_NONE && checkWindowOf(child) == child;
    }
#endif
    return false;
}

void requestBlurBehind(QWindow *window)
{
#ifdef BV_HAVE_XCB
    xcb_connection_t *connection = x11Connection();
    if (!connection || !window || !compositingActive())
        return;
    // An empty region asks for the whole window; a compositor without the effect ignores it.
    const xcb_atom_t blur = atom(connection, "_KDE_NET_WM_BLUR_BEHIND_REGION", false);
    // The atom is created if needed, so NONE here means that the request failed.
    if (blur == XCB_ATOM_NONE)
        return;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), blur,
                        XCB_ATOM_CARDINAL, 32, 0, nullptr);
    // XCB buffers requests; without the flush this one could wait until something else is sent.
    xcb_flush(connection);
#else
    Q_UNUSED(window);
#endif
}

} // namespace WindowSystem
