// x_window_tool: what a window manager does to the windows of another program, for the tests
// that run a window program as its own process under a virtual X display with no window
// manager.
//   x_window_tool close TITLE   asks the window whose title holds TITLE to close, as a close box
//                               (or Alt+F4) does, by the window protocol's delete message
//   x_window_tool owner TITLE   prints the title of the window that owns it (its transient-for
//                               window), or nothing when it has none
//   x_window_tool click TITLE X Y [BUTTON]
//                               presses and releases a mouse button (1 left, 3 right; 1 when not
//                               given) at the point X, Y of the window, in pixels from its
//                               top-left corner, as a user's mouse does (the server's test input)
//   x_window_tool geometry TITLE
//                               prints where the window lies on the screen: the left, top,
//                               width and height of its inside, in pixels
//   x_window_tool picture TITLE FILE
//                               writes what the window shows, as a person sees it on the
//                               screen, to FILE as a binary PPM picture (a true-colour screen)
//   x_window_tool move TITLE X Y
//                               moves the window's top-left corner to the point X, Y of the
//                               screen, as a user dragging it by its title bar does
//   x_window_tool keys TITLE KEY...
//                               presses and releases the keys one after the other, as a user's
//                               keyboard does, into the window that has the keyboard's focus;
//                               KEY is a letter or digit or Alt, Return, Escape, Tab, Left, Right,
//                               Up, Down
// It waits up to ten seconds for such a window to be mapped; exit 1 when none came. A TITLE
// written =TITLE is the whole title, not a part of it (a dialog titled with the program's name
// alone, beside windows whose titles end with it).
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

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

// The mapped top-level window whose title holds the text, or is it when it starts with '='
// (the last such window), or none.
xcb_window_t Find(xcb_connection_t* connection, xcb_window_t root, const std::string& text)
{
    Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr), &std::free);
    if (!tree) {
        return XCB_WINDOW_NONE;
    }
    const bool whole = !text.empty() && text[0] == '=';
    const std::string part = whole ? text.substr(1) : text;
    xcb_window_t found = XCB_WINDOW_NONE;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        if (!Mapped(connection, children[i])) {
            continue;
        }
        const std::string title = Title(connection, children[i]);
        if (whole ? title == part : title.find(part) != std::string::npos) {
            found = children[i];
        }
    }
    return found;
}

// Events the program takes one by one: a menu opened by one key is there for the next.
void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(150)); }

void Click(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window, int x, int y,
           int button)
{
    Reply<xcb_translate_coordinates_reply_t> point(
        xcb_translate_coordinates_reply(connection,
                                        xcb_translate_coordinates(connection, window, root,
                                                                  static_cast<std::int16_t>(x),
                                                                  static_cast<std::int16_t>(y)),
                                        nullptr),
        &std::free);
    if (!point) {
        return;
    }
    const auto detail = static_cast<std::uint8_t>(button);
    xcb_test_fake_input(connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, point->dst_x,
                        point->dst_y, 0);
    xcb_flush(connection);
    Pause();
    xcb_test_fake_input(connection, XCB_BUTTON_PRESS, detail, XCB_CURRENT_TIME, root, 0, 0, 0);
    xcb_test_fake_input(connection, XCB_BUTTON_RELEASE, detail, XCB_CURRENT_TIME, root, 0, 0, 0);
    xcb_flush(connection);
    Pause();
}

// The key symbol of a key's name (a letter or digit is its own), or 0 for a name unknown here.
std::uint32_t Symbol(const std::string& name)
{
    static constexpr struct {
        const char* name;
        std::uint32_t symbol;
    } kNamed[] = {{"Alt", 0xffe9},  {"Return", 0xff0d}, {"Escape", 0xff1b}, {"Tab", 0xff09},
                  {"Left", 0xff51}, {"Up", 0xff52},     {"Right", 0xff53},  {"Down", 0xff54}};
    for (const auto& named : kNamed) {
        if (name == named.name) {
            return named.symbol;
        }
    }
    if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) {
        return static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(name[0])));
    }
    return 0;
}

// The key that types the symbol on the server's keyboard, or 0 when none does.
xcb_keycode_t KeyOf(xcb_connection_t* connection, std::uint32_t symbol)
{
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    Reply<xcb_get_keyboard_mapping_reply_t> mapping(
        xcb_get_keyboard_mapping_reply(connection,
                                       xcb_get_keyboard_mapping(connection, setup->min_keycode,
                                                                static_cast<std::uint8_t>(count)),
                                       nullptr),
        &std::free);
    if (!mapping) {
        return 0;
    }
    const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping.get());
    for (int key = 0; key < count; ++key) {
        for (int column = 0; column < mapping->keysyms_per_keycode; ++column) {
            if (symbols[key * mapping->keysyms_per_keycode + column] == symbol) {
                return static_cast<xcb_keycode_t>(setup->min_keycode + key);
            }
        }
    }
    return 0;
}

bool Keys(xcb_connection_t* connection, xcb_window_t root, const std::vector<std::string>& names)
{
    std::vector<xcb_keycode_t> keys;
    for (const auto& name : names) {
        const std::uint32_t symbol = Symbol(name);
        const xcb_keycode_t key = symbol == 0 ? 0 : KeyOf(connection, symbol);
        if (key == 0) {
            std::fprintf(stderr, "x_window_tool: no key %s\n", name.c_str());
            return false;
        }
        keys.push_back(key);
    }
    for (const xcb_keycode_t key : keys) {
        xcb_test_fake_input(connection, XCB_KEY_PRESS, key, XCB_CURRENT_TIME, root, 0, 0, 0);
        xcb_test_fake_input(connection, XCB_KEY_RELEASE, key, XCB_CURRENT_TIME, root, 0, 0, 0);
        xcb_flush(connection);
        Pause();
    }
    return true;
}

// The window's pixels as the screen shows them, written as a PPM file; 32 bits a pixel, blue
// first, as a true-colour screen holds them.
bool Picture(xcb_connection_t* connection, xcb_window_t window, const char* file)
{
    Reply<xcb_get_geometry_reply_t> size(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr),
        &std::free);
    if (!size) {
        return false;
    }
    Reply<xcb_get_image_reply_t> image(
        xcb_get_image_reply(connection,
                            xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0,
                                          size->width, size->height, ~0U),
                            nullptr),
        &std::free);
    const std::size_t pixels = static_cast<std::size_t>(size->width) * size->height;
    if (!image || static_cast<std::size_t>(xcb_get_image_data_length(image.get())) != pixels * 4) {
        std::fprintf(stderr, "x_window_tool: the window's picture cannot be read\n");
        return false;
    }
    const std::uint8_t* data = xcb_get_image_data(image.get());
    std::FILE* out = std::fopen(file, "wb");
    if (out == nullptr) {
        return false;
    }
    std::fprintf(out, "P6\n%d %d\n255\n", size->width, size->height);
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint8_t rgb[] = {data[4 * i + 2], data[4 * i + 1], data[4 * i]};
        std::fwrite(rgb, 1, 3, out);
    }
    return std::fclose(out) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    const bool input = command == "click" || command == "keys";
    if (!((argc == 3 && (command == "close" || command == "owner" || command == "geometry")) ||
          (command == "move" && argc == 5) || (command == "picture" && argc == 4) ||
          (command == "click" && (argc == 5 || argc == 6)) || (command == "keys" && argc >= 4))) {
        std::fprintf(stderr, "Usage: x_window_tool close|owner|geometry TITLE\n"
                             "       x_window_tool picture TITLE FILE\n"
                             "       x_window_tool move TITLE X Y\n"
                             "       x_window_tool click TITLE X Y [BUTTON]\n"
                             "       x_window_tool keys TITLE KEY...\n");
        return 2;
    }
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "x_window_tool: no X display\n");
        return 2;
    }
    if (input && !xcb_get_extension_data(connection, &xcb_test_id)->present) {
        std::fprintf(stderr, "x_window_tool: the X server has no test input (XTEST)\n");
        xcb_disconnect(connection);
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
    int status = 0;
    if (input) {
        Pause(); // a window just mapped is drawn before it takes input
    }
    if (command == "click") {
        Click(connection, root, window, std::atoi(argv[3]), std::atoi(argv[4]),
              argc == 6 ? std::atoi(argv[5]) : 1);
    } else if (command == "keys") {
        status = Keys(connection, root, std::vector<std::string>(argv + 3, argv + argc)) ? 0 : 2;
    } else if (command == "geometry") {
        Reply<xcb_get_geometry_reply_t> size(
            xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr),
            &std::free);
        Reply<xcb_translate_coordinates_reply_t> at(
            xcb_translate_coordinates_reply(
                connection, xcb_translate_coordinates(connection, window, root, 0, 0), nullptr),
            &std::free);
        if (!size || !at) {
            status = 1;
        } else {
            std::printf("%d %d %d %d\n", at->dst_x, at->dst_y, size->width, size->height);
        }
    } else if (command == "picture") {
        status = Picture(connection, window, argv[3]) ? 0 : 1;
    } else if (command == "move") {
        const std::uint32_t place[] = {static_cast<std::uint32_t>(std::atoi(argv[3])),
                                       static_cast<std::uint32_t>(std::atoi(argv[4]))};
        xcb_configure_window(connection, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
        Pause(); // the program hears of its new place before the next action
    } else if (command == "owner") {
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
        const auto sent = xcb_send_event_checked(connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                                                 reinterpret_cast<const char*>(&message));
        if (xcb_generic_error_t* error = xcb_request_check(connection, sent)) {
            std::fprintf(stderr, "x_window_tool: the close was refused (X error %d)\n",
                         error->error_code);
            std::free(error);
            status = 1;
        }
    }
    // Requests only flushed before the connection closes can be lost: the server may take the
    // closing first. A round trip makes sure it has taken every one.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    xcb_disconnect(connection);
    return status;
}
