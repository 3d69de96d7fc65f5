/*
 * Finds out whether a window can be opened and loads the module that opens it. MissingDisplay
 * judges by environment variables and, for a local X display, by connecting to the server's
 * socket, leaving that connection in the caller's probe. StartGuiSession loads the module from a
 * path relative to the executable and hands over the session its entry point makes.
 */
#include "apps/plotvane/GuiSession.h"

#include "platform/com/Error.h"

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace plotvane
{

namespace
{

// An unset variable and an empty one read the same, so callers need only test for empty.
std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// A connection to the X server listening on the local socket of a display such as ":99" or
// ":0.0", or -1 when none answers.
int ConnectLocalServer(const std::string& display)
{
    // For ":0.0" the dot is at 2, so one character is taken: "0". For ":99" there is no dot and
    // the huge count is cut at the end of the text: "99".
    const std::string number = display.substr(1, display.find('.') - 1);
    const std::string socketPath = "/tmp/.X11-unix/X" + number;
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) {
        return -1;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address starts zeroed and the last byte is never copied to, so the path stays
    // terminated.
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
    if (::connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

} // namespace

DisplayProbe& DisplayProbe::operator=(DisplayProbe&& other) noexcept
{
    // The descriptor held before passes to the other probe, whose destructor closes it, so each is
    // closed once.
    std::swap(m_descriptor, other.m_descriptor);
    return *this;
}

DisplayProbe::~DisplayProbe()
{
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
    }
}

std::string MissingDisplay(DisplayProbe& probe)
{
    const std::string platform = Environment("QT_QPA_PLATFORM");
    if (!platform.empty() && platform.rfind("xcb", 0) != 0 && platform.rfind("wayland", 0) != 0) {
        return {}; // a platform of Qt's own choosing (offscreen, vnc, ...)
    }
    // With "xcb" asked for, a Wayland display does not help and DISPLAY decides. With "wayland"
    // asked for but WAYLAND_DISPLAY empty, DISPLAY is checked too.
    if (!Environment("WAYLAND_DISPLAY").empty() && platform.rfind("xcb", 0) != 0) {
        return {};
    }
    const std::string display = Environment("DISPLAY");
    if (display.empty()) {
        return "no display to open the window on (DISPLAY is not set; try xvfb-run)";
    }
    // A display with a host name before the colon is accepted without being tried.
    if (display.front() == ':') {
        const int connection = ConnectLocalServer(display);
        if (connection < 0) {
            return "no display to open the window on (nothing answers on DISPLAY " + display + ")";
        }
        probe = DisplayProbe(connection);
    }
    return {};
}

std::shared_ptr<GuiSession> StartGuiSession(const std::filesystem::path& executable,
                                            const std::string& module)
{
    // An executable at /opt/app/bin/plotvane gives /opt/app/lib and the module's name.
    const std::filesystem::path library = executable.parent_path().parent_path() / "lib" / module;
    // Never closed: Qt is not made to be unloaded.
    void* const handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // Read once into a variable, because dlerror clears its message when called.
        const char* reason = ::dlerror();
        throw platform::Error(platform::errors::kNotFound, "plotvane",
                              "The window module " + library.string() + " cannot be loaded" +
                                  (reason != nullptr ? std::string(" (") + reason + ")" : "") +
                                  ".");
    }
    using Make = GuiSession* (*)();
    const auto make = reinterpret_cast<Make>(::dlsym(handle, kGuiSessionEntryPoint));
    if (make == nullptr) {
        throw platform::Error(platform::errors::kNotFound, "plotvane",
                              "The window module " + library.string() + " has no " +
                                  kGuiSessionEntryPoint + ".");
    }
    // The shared pointer deletes the session through its virtual destructor, whose code lies in
    // the module, so the module must still be loaded then.
    return std::shared_ptr<GuiSession>(make());
}

} // namespace plotvane
