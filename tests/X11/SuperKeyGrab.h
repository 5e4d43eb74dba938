#pragma once

#include <QString>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdint>

namespace x11tests {

// A client that keeps the bare Super key for itself, as a desktop whose overview opens on Super
// does: a passive grab of Super_L with no modifiers on the root window, held while it lives, taken
// the old way (a core grab) or the new (an XInput 2 grab of the core keyboard).
class SuperKeyGrab {
public:
    enum class Kind { core, xinput2 };

    SuperKeyGrab(const QString& display, Kind kind) : m_kind(kind)
    {
        m_connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
        if (xcb_connection_has_error(m_connection)) return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        if (kind == Kind::core) {
            xcb_generic_error_t* error = xcb_request_check(
                m_connection, xcb_grab_key_checked(m_connection, 1, m_root, 0, superL, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
            m_held = !error;
            std::free(error);
            return;
        }
        const auto version = xcb_input_xi_query_version_reply(m_connection, xcb_input_xi_query_version(m_connection, 2, 2),
                                                              nullptr);
        std::free(version);
        const std::uint32_t mask = XCB_INPUT_XI_EVENT_MASK_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_KEY_RELEASE;
        const std::uint32_t noModifiers = 0;
        auto* reply = xcb_input_xi_passive_grab_device_reply(
            m_connection,
            xcb_input_xi_passive_grab_device(m_connection, XCB_CURRENT_TIME, m_root, XCB_NONE, superL, coreKeyboard, 1, 1,
                                             XCB_INPUT_GRAB_TYPE_KEYCODE, XCB_INPUT_GRAB_MODE_22_ASYNC,
                                             XCB_INPUT_GRAB_MODE_22_ASYNC, 1, &mask, &noModifiers),
            nullptr);
        m_held = reply && reply->num_modifiers == 0;
        std::free(reply);
    }
    ~SuperKeyGrab() { xcb_disconnect(m_connection); }
    SuperKeyGrab(const SuperKeyGrab&) = delete;
    SuperKeyGrab& operator=(const SuperKeyGrab&) = delete;

    bool held() const { return m_held; }

private:
    static constexpr std::uint8_t superL = 133;
    static constexpr xcb_input_device_id_t coreKeyboard = 3;
    Kind m_kind;
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    bool m_held = false;
};

}  // namespace x11tests
