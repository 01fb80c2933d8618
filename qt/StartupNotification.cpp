#include "qt/StartupNotification.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace corvatine {
namespace {

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

xcb_screen_t* Screen(xcb_connection_t* connection, int number) {
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (; screens.rem > 0; --number, xcb_screen_next(&screens)) {
        if (number == 0) {
            return screens.data;
        }
    }
    return nullptr;
}

} // namespace

std::string StartupRemoveMessage(const std::string& id) {
    std::string message = "remove: ID=\"";
    for (const char c : id) {
        if (c == '"' || c == '\\') {
            message += '\\';
        }
        message += c;
    }
    return message + "\"";
}

void EndStartupNotification(const std::string& display, const std::string& id) {
    if (id.empty()) {
        return;
    }
    int screenNumber = 0;
    xcb_connection_t* connection =
        xcb_connect(display.empty() ? nullptr : display.c_str(), &screenNumber);
    xcb_screen_t* screen =
        xcb_connection_has_error(connection) ? nullptr : Screen(connection, screenNumber);
    if (screen == nullptr) {
        xcb_disconnect(connection);
        return;
    }
    // The protocol sends the message, its closing NUL included, in 20-byte pieces: the
    // first of type _NET_STARTUP_INFO_BEGIN, the rest _NET_STARTUP_INFO, each from a window
    // of the sender's own, to the root window.
    const xcb_atom_t begin = Atom(connection, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = Atom(connection, "_NET_STARTUP_INFO");
    const xcb_window_t sender = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, sender, screen->root, -100, -100, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const std::string message = StartupRemoveMessage(id);
    const std::size_t length = message.size() + 1;
    for (std::size_t at = 0; at < length; at += 20) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = sender;
        event.type = at == 0 ? begin : more;
        std::memcpy(event.data.data8, message.c_str() + at, std::min<std::size_t>(20, length - at));
        xcb_send_event(connection, 0, screen->root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                       reinterpret_cast<const char*>(&event));
    }
    xcb_destroy_window(connection, sender);
    // A round trip, so the server has handled the messages before the connection closes:
    // it may drop what it has not read from a client that is gone.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    xcb_disconnect(connection);
}

} // namespace corvatine
