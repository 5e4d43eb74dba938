// A client the x11 tests start on their X server to make two copies back to back: it takes the
// CLIPBOARD selection with the first text, and the moment a client has read that text it takes the
// selection again, from a second window, with the second text; the first copy is gone before
// anyone's main thread could have turned to it. Each window names an application of its own
// (WM_CLASS "RelayFirst", "RelaySecond"). It serves the second until another client takes the
// selection or it is ended.
//
// Usage: tovrane_x11_relay_owner FIRST SECOND
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) return 2;
    const std::string texts[2] = {argv[1], argv[2]};
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) return 1;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_window_t windows[2];
    const std::string classes[2] = {std::string("relay-first\0RelayFirst\0", 23), std::string("relay-second\0RelaySecond\0", 25)};
    for (int i = 0; i < 2; ++i) {
        windows[i] = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, windows[i], screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, windows[i], XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            std::uint32_t(classes[i].size()), classes[i].data());
    }
    const xcb_atom_t clipboard = atom(connection, "CLIPBOARD"), targets = atom(connection, "TARGETS"),
                     utf8 = atom(connection, "UTF8_STRING");
    if (!clipboard || !targets || !utf8) return 1;
    int serving = 0;
    xcb_set_selection_owner(connection, windows[0], clipboard, XCB_CURRENT_TIME);
    xcb_flush(connection);
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
        const std::uint8_t type = event->response_type & 0x7f;
        if (type == XCB_SELECTION_CLEAR) {
            const auto* clear = reinterpret_cast<const xcb_selection_clear_event_t*>(event);
            // Losing the second copy to another client ends the program; the first it gave up itself.
            const bool lost = clear->owner == windows[1];
            std::free(event);
            if (lost) break;
            continue;
        }
        if (type != XCB_SELECTION_REQUEST) {
            std::free(event);
            continue;
        }
        const auto* request = reinterpret_cast<const xcb_selection_request_event_t*>(event);
        const int copy = request->owner == windows[1] ? 1 : 0;
        const xcb_atom_t property = request->property != XCB_ATOM_NONE ? request->property : request->target;
        xcb_selection_notify_event_t answer{};
        answer.response_type = XCB_SELECTION_NOTIFY;
        answer.time = request->time;
        answer.requestor = request->requestor;
        answer.selection = request->selection;
        answer.target = request->target;
        answer.property = property;
        bool textServed = false;
        if (request->target == targets) {
            const xcb_atom_t offered[2] = {targets, utf8};
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request->requestor, property, XCB_ATOM_ATOM, 32, 2, offered);
        } else if (request->target == utf8) {
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request->requestor, property, utf8, 8,
                                std::uint32_t(texts[copy].size()), texts[copy].data());
            textServed = copy == 0;
        } else {
            answer.property = XCB_ATOM_NONE;
        }
        xcb_send_event(connection, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&answer));
        std::free(event);
        // The first text has been read: the second copy replaces it at once.
        if (textServed && serving == 0) {
            serving = 1;
            xcb_set_selection_owner(connection, windows[1], clipboard, XCB_CURRENT_TIME);
        }
        xcb_flush(connection);
    }
    xcb_disconnect(connection);
    return 0;
}
