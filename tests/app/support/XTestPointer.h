#pragma once

// The X server's own pointer, moved and pressed through the XTEST extension: the events reach
// the window manager as well as the application, as a user's would.

#include <QGuiApplication>
#include <QPoint>

#ifdef BV_HAVE_XTEST
#include <cstdlib>
#include <xcb/xcb.h>
#include <xcb/xtest.h>
#endif

namespace XTestPointer {

#ifdef BV_HAVE_XTEST
inline xcb_connection_t *connection()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

inline xcb_window_t root()
{
    return xcb_setup_roots_iterator(xcb_get_setup(connection())).data->root;
}

inline void send(uint8_t type, uint8_t detail, QPoint at = {})
{
    xcb_test_fake_input(connection(), type, detail, XCB_CURRENT_TIME, root(), int16_t(at.x()),
                        int16_t(at.y()), 0);
    xcb_flush(connection());
}
#endif

inline bool available()
{
#ifdef BV_HAVE_XTEST
    return QGuiApplication::platformName() == QLatin1String("xcb") && connection();
#else
    return false;
#endif
}

inline void moveTo([[maybe_unused]] QPoint global)
{
#ifdef BV_HAVE_XTEST
    send(XCB_MOTION_NOTIFY, 0, global);
#endif
}

inline void press()
{
#ifdef BV_HAVE_XTEST
    send(XCB_BUTTON_PRESS, 1);
#endif
}

inline void release()
{
#ifdef BV_HAVE_XTEST
    send(XCB_BUTTON_RELEASE, 1);
#endif
}

// Whether no client holds the pointer: a grab by a connection of its own succeeds (and is let
// go at once). A window manager still ending a move or resize holds it.
inline bool isFree()
{
#ifdef BV_HAVE_XTEST
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    const xcb_window_t rootWindow = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_grab_pointer_reply_t *reply = xcb_grab_pointer_reply(
        c,
        xcb_grab_pointer(c, 0, rootWindow, 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE,
                         XCB_NONE, XCB_CURRENT_TIME),
        nullptr);
    const bool free = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(reply);
    xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
    xcb_flush(c);
    xcb_disconnect(c);
    return free;
#else
    return true;
#endif
}

} // namespace XTestPointer
