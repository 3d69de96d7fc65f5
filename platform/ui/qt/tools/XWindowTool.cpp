// x_window_tool: what a window manager and a user do to the windows of another program, and
// what the window manager says of them, for the tests that run a window program as its own
// process under a virtual X display (with a window manager or with none).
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
//                               KEY is a letter or digit or Alt, Control, Shift, Return, Escape,
//                               Tab, Left, Right, Up, Down, or keys held together joined by "+"
//                               (Control+q)
//   x_window_tool stacking TITLE
//                               once the window manager stacks the window, prints the titles of
//                               the windows it stacks, bottom to top, one a line
//   x_window_tool gone TITLE    waits until no window titled TITLE is mapped (exit 1 when one
//                               still is after ten seconds)
//   x_window_tool manager       waits for a window manager to run on the display
//   x_window_tool managed COMMAND [ARGUMENT...]
//                               runs a window manager (Debian's openbox) on the display, waits
//                               for it, runs the command, ends the manager and exits with the
//                               command's status (1 when the manager did not come or ended)
//   x_window_tool windows       prints the titles of the mapped top-level windows, one a line
// A command naming a TITLE waits up to ten seconds for such a window to be mapped (and, for
// stacking, stacked); exit 1 when none came, or when no window manager came. A TITLE written
// =TITLE is the whole title, not a part of it (a dialog titled with the program's name alone,
// beside windows whose titles end with it). Under a window manager the top-level windows are
// those of its client list; without one, the root window's children.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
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

// A list of windows a property of the root window holds, or none when it is not there.
std::optional<std::vector<xcb_window_t>> WindowList(xcb_connection_t* connection, xcb_window_t root,
                                                    const char* name)
{
    const auto bytes = Property(connection, root, Atom(connection, name), XCB_ATOM_WINDOW);
    if (!bytes) {
        return std::nullopt;
    }
    std::vector<xcb_window_t> windows(bytes->size() / sizeof(xcb_window_t));
    if (!windows.empty()) {
        std::memcpy(windows.data(), bytes->data(), windows.size() * sizeof(xcb_window_t));
    }
    return windows;
}

// The window a running window manager names as its own, or none: the root's check window that
// names itself (one left by a manager that ended does not).
xcb_window_t ManagerWindow(xcb_connection_t* connection, xcb_window_t root)
{
    const auto check = WindowList(connection, root, "_NET_SUPPORTING_WM_CHECK");
    if (!check || check->empty()) {
        return XCB_WINDOW_NONE;
    }
    const auto own = WindowList(connection, check->front(), "_NET_SUPPORTING_WM_CHECK");
    const bool named = own && !own->empty() && own->front() == check->front();
    return named ? check->front() : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
}

// The top-level windows, bottom to top: the window manager's client list, or the root's
// children when no manager runs (its frames hold the programs' windows one level down).
std::vector<xcb_window_t> TopLevels(xcb_connection_t* connection, xcb_window_t root)
{
    if (ManagerWindow(connection, root) != XCB_WINDOW_NONE) {
        if (auto clients = WindowList(connection, root, "_NET_CLIENT_LIST_STACKING")) {
            return *clients;
        }
    }
    Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr), &std::free);
    if (!tree) {
        return {};
    }
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    return {children, children + xcb_query_tree_children_length(tree.get())};
}

bool TitleMatches(const std::string& title, const std::string& text)
{
    const bool whole = !text.empty() && text[0] == '=';
    return whole ? title == text.substr(1) : title.find(text) != std::string::npos;
}

// The mapped top-level window whose title holds the text, or is it when it starts with '='
// (the topmost such window), or none.
xcb_window_t Find(xcb_connection_t* connection, xcb_window_t root, const std::string& text)
{
    xcb_window_t found = XCB_WINDOW_NONE;
    for (const xcb_window_t window : TopLevels(connection, root)) {
        if (Mapped(connection, window) && TitleMatches(Title(connection, window), text)) {
            found = window;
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
    } kNamed[] = {{"Alt", 0xffe9},    {"Control", 0xffe3}, {"Shift", 0xffe1}, {"Return", 0xff0d},
                  {"Escape", 0xff1b}, {"Tab", 0xff09},     {"Left", 0xff51},  {"Up", 0xff52},
                  {"Right", 0xff53},  {"Down", 0xff54}};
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

// Each name is a key, or keys held together joined by "+": pressed in their order, released in
// the other.
bool Keys(xcb_connection_t* connection, xcb_window_t root, const std::vector<std::string>& names)
{
    std::vector<std::vector<xcb_keycode_t>> chords;
    for (const auto& name : names) {
        std::vector<xcb_keycode_t> chord;
        for (std::size_t start = 0; start <= name.size();) {
            const std::size_t end = std::min(name.find('+', start + 1), name.size());
            const std::string part = name.substr(start, end - start);
            const std::uint32_t symbol = Symbol(part);
            const xcb_keycode_t key = symbol == 0 ? 0 : KeyOf(connection, symbol);
            if (key == 0) {
                std::fprintf(stderr, "x_window_tool: no key %s\n", part.c_str());
                return false;
            }
            chord.push_back(key);
            start = end + 1;
        }
        chords.push_back(std::move(chord));
    }
    for (const auto& chord : chords) {
        for (const xcb_keycode_t key : chord) {
            xcb_test_fake_input(connection, XCB_KEY_PRESS, key, XCB_CURRENT_TIME, root, 0, 0, 0);
        }
        for (auto key = chord.rbegin(); key != chord.rend(); ++key) {
            xcb_test_fake_input(connection, XCB_KEY_RELEASE, *key, XCB_CURRENT_TIME, root, 0, 0, 0);
        }
        xcb_flush(connection);
        Pause();
    }
    return true;
}

void PrintTitles(xcb_connection_t* connection, const std::vector<xcb_window_t>& windows)
{
    for (const xcb_window_t window : windows) {
        std::printf("%s\n", Title(connection, window).c_str());
    }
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

// Polls until found holds, for up to ten seconds.
bool WaitFor(const std::function<bool()>& found)
{
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (found()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Starts the program with its arguments (argv style, its name looked up in PATH); -1 when it
// could not.
pid_t Spawn(char* const* arguments)
{
    pid_t child = -1;
    return posix_spawnp(&child, arguments[0], nullptr, nullptr, arguments, environ) == 0 ? child
                                                                                         : -1;
}

int ExitStatus(pid_t child)
{
    int raw = 0;
    while (waitpid(child, &raw, 0) < 0) {
        if (errno != EINTR) {
            return 1;
        }
    }
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

// The command under a window manager of its own on the display: the manager the user's desktop
// has, which stacks, places and decorates the windows, and keeps a topmost window above others.
int Managed(char* const* command)
{
    char openbox[] = "openbox";
    char noSession[] = "--sm-disable";
    char* manager[] = {openbox, noSession, nullptr};
    const pid_t wm = Spawn(manager);
    if (wm < 0) {
        std::fprintf(stderr, "x_window_tool: openbox could not be started\n");
        return 1;
    }
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool running = !xcb_connection_has_error(connection) && WaitFor([&] {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        return ManagerWindow(connection, root) != XCB_WINDOW_NONE;
    });
    xcb_disconnect(connection);
    int status = 1;
    if (!running || waitpid(wm, nullptr, WNOHANG) != 0) {
        std::fprintf(stderr, "x_window_tool: no window manager came on the display\n");
    } else if (const pid_t child = Spawn(command); child < 0) {
        std::fprintf(stderr, "x_window_tool: %s could not be started\n", command[0]);
    } else {
        status = ExitStatus(child);
    }
    kill(wm, SIGTERM);
    ExitStatus(wm);
    return status;
}

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "managed" && argc >= 3) {
        return Managed(argv + 2);
    }
    const bool input = command == "click" || command == "keys";
    const bool titled = command != "manager" && command != "windows";
    if (!((argc == 2 && !titled) ||
          (argc == 3 && (command == "close" || command == "owner" || command == "stacking" ||
                         command == "gone" || command == "geometry")) ||
          (command == "move" && argc == 5) || (command == "picture" && argc == 4) ||
          (command == "click" && (argc == 5 || argc == 6)) || (command == "keys" && argc >= 4))) {
        std::fprintf(stderr, "Usage: x_window_tool close|owner|stacking|gone|geometry TITLE\n"
                             "       x_window_tool picture TITLE FILE\n"
                             "       x_window_tool move TITLE X Y\n"
                             "       x_window_tool click TITLE X Y [BUTTON]\n"
                             "       x_window_tool keys TITLE KEY...\n"
                             "       x_window_tool manager|windows\n"
                             "       x_window_tool managed COMMAND [ARGUMENT...]\n");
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
    const bool managed = command == "manager" || command == "stacking";
    if (managed && !WaitFor([&] { return ManagerWindow(connection, root) != XCB_WINDOW_NONE; })) {
        std::fprintf(stderr, "x_window_tool: no window manager runs on the display\n");
        xcb_disconnect(connection);
        return 1;
    }
    if (command == "manager") {
        xcb_disconnect(connection);
        return 0;
    }
    if (command == "gone") {
        const bool gone =
            WaitFor([&] { return Find(connection, root, argv[2]) == XCB_WINDOW_NONE; });
        if (!gone) {
            std::fprintf(stderr, "x_window_tool: a window titled %s is still there\n", argv[2]);
        }
        xcb_disconnect(connection);
        return gone ? 0 : 1;
    }
    if (command == "windows") {
        std::vector<xcb_window_t> mapped;
        for (const xcb_window_t window : TopLevels(connection, root)) {
            if (Mapped(connection, window) && !Title(connection, window).empty()) {
                mapped.push_back(window);
            }
        }
        PrintTitles(connection, mapped);
        xcb_disconnect(connection);
        return 0;
    }
    // Under a window manager a window is found once it is in the manager's list: stacked.
    xcb_window_t window = XCB_WINDOW_NONE;
    if (!WaitFor([&] { return (window = Find(connection, root, argv[2])) != XCB_WINDOW_NONE; })) {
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
    } else if (command == "stacking") {
        // Read once the manager has done with the window (placed, raised, focused): two
        // readings a poll apart that agree.
        std::vector<xcb_window_t> last = TopLevels(connection, root);
        bool first = true;
        WaitFor([&] {
            if (std::exchange(first, false)) {
                return false;
            }
            std::vector<xcb_window_t> now = TopLevels(connection, root);
            const bool same = now == last;
            last = std::move(now);
            return same;
        });
        PrintTitles(connection, last);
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
