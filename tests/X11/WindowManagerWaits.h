#pragma once

#include "XServer.h"

#include <QString>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace x11tests {

// A connection of the test's own to its X server, for what the window manager and other clients
// have done by now.
class XProbe {
public:
    explicit XProbe(const QString& display) : m_connection(xcb_connect(display.toLocal8Bit().constData(), nullptr))
    {
        if (xcb_connection_has_error(m_connection)) return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    ~XProbe() { xcb_disconnect(m_connection); }
    XProbe(const XProbe&) = delete;
    XProbe& operator=(const XProbe&) = delete;

    bool connected() const { return m_root != 0; }

    // Whether a client owns the selection now (a compositor owns "_NET_WM_CM_S0").
    bool selectionOwned(const char* name)
    {
        if (!connected()) return false;
        xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(
            m_connection, xcb_get_selection_owner(m_connection, atom(name)), nullptr);
        const bool owned = reply && reply->owner != XCB_NONE;
        std::free(reply);
        return owned;
    }

    // A round trip through the window manager: it is asked for the frame extents of a window of
    // the probe's own and has answered by setting them. A window manager handles what it is sent
    // in order, so everything the clients asked of it before (maps, moves, focus) is done by then.
    bool windowManagerCaughtUp(std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        if (!connected()) return false;
        const xcb_window_t window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_root, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        const xcb_atom_t extents = atom("_NET_FRAME_EXTENTS");
        xcb_client_message_event_t request;
        std::memset(&request, 0, sizeof request);
        request.response_type = XCB_CLIENT_MESSAGE;
        request.format = 32;
        request.window = window;
        request.type = atom("_NET_REQUEST_FRAME_EXTENTS");
        xcb_send_event(m_connection, 0, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&request));
        xcb_flush(m_connection);
        const bool answered = waitUntil(
            [&] {
                xcb_get_property_reply_t* reply = xcb_get_property_reply(
                    m_connection, xcb_get_property(m_connection, 0, window, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr);
                const bool set = reply && reply->format == 32 && xcb_get_property_value_length(reply) == 16;
                std::free(reply);
                return set;
            },
            limit);
        xcb_destroy_window(m_connection, window);
        xcb_flush(m_connection);
        return answered;
    }

private:
    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : XCB_NONE;
        std::free(reply);
        return a;
    }

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
};

}  // namespace x11tests
