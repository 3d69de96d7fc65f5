// x_window_tool: what a window manager does to the windows of another program, for the tests
// that run a window program as its own process under a virtual X display with no window
// manager.
//   x_window_tool close TITLE   asks the window whose title holds TITLE to close, as a close box
//                               (or Alt+F4) does, by the window protocol's delete message
//   x_window_tool owner TITLE   prints the title of the window that owns it (its transient-for
//                               window), or nothing when it has none
// It waits up to ten seconds for such a window to be mapped; exit 1 when none came.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <xcb/xcb.h>

namespace
{

template <class T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

xcb_atom_t Atom(xcb_connection_t* connection, const char* name)
{
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name),
                              nullptr),
        &std::free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

std::optional<std::string> Property(xcb_connection_t* connection, xcb_window_t window,
                                    xcb_atom_t property, xcb_atom_t type)
{
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, property, type, 0, 1024), nullptr),
        &std::free);
    if (!reply || reply->type == XCB_ATOM_NONE) {
        return std::nullopt;
    }
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                       xcb_get_property_value_length(reply.get()));
}

std::string Title(xcb_connection_t* connection, xcb_window_t window)
{
    const xcb_atom_t utf8 = Atom(connection, "UTF8_STRING");
    if (auto name = Property(connection, window, Atom(connection, "_NET_WM_NAME"), utf8)) {
        return *name;
    }
    return Property(connection, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING).value_or("");
}

bool Mapped(xcb_connection_t* connection, xcb_window_t window)
{
    Reply<xcb_get_window_attributes_reply_t> reply(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window),
                                        nullptr),
        &std::free);
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

// The mapped top-level window whose title holds the text (the last such one), or none.
xcb_window_t Find(xcb_connection_t* connection, xcb_window_t root, const std::string& text)
{
    Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr), &std::free);
    if (!tree) {
        return XCB_WINDOW_NONE;
    }
    xcb_window_t found = XCB_WINDOW_NONE;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        if (Mapped(connection, children[i]) &&
            Title(connection, children[i]).find(text) != std::string::npos) {
            found = children[i];
        }
    }
    return found;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || (std::strcmp(argv[1], "close") != 0 && std::strcmp(argv[1], "owner") != 0)) {
        std::fprintf(stderr, "Usage: x_window_tool close|owner TITLE\n");
        return 2;
    }
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "x_window_tool: no X display\n");
        return 2;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_window_t window = XCB_WINDOW_NONE;
    for (int attempt = 0; attempt < 200 && window == XCB_WINDOW_NONE; ++attempt) {
        window = Find(connection, root, argv[2]);
        if (window == XCB_WINDOW_NONE) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    if (window == XCB_WINDOW_NONE) {
        std::fprintf(stderr, "x_window_tool: no window titled %s\n", argv[2]);
        xcb_disconnect(connection);
        return 1;
    }
    if (std::strcmp(argv[1], "owner") == 0) {
        const auto owner = Property(connection, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW);
        if (owner && owner->size() >= sizeof(xcb_window_t)) {
            xcb_window_t id = 0;
            std::memcpy(&id, owner->data(), sizeof id);
            std::printf("%s\n", Title(connection, id).c_str());
        }
    } else {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = Atom(connection, "WM_PROTOCOLS");
        message.data.data32[0] = Atom(connection, "WM_DELETE_WINDOW");
        message.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(connection);
    }
    xcb_disconnect(connection);
    return 0;
}
