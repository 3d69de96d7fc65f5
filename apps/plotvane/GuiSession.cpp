#include "apps/plotvane/GuiSession.h"

#include "platform/host/Application.h"
#include "platform/ui/qt/HostWindow.h"
#include "platform/ui/qt/MapCanvas.h"
#include "platform/ui/qt/QtDriver.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace plotvane
{

namespace
{

// Qt keeps the arguments it is given for the whole run.
int argumentCount = 1;
char programName[] = "plotvane";
char* arguments[] = {programName, nullptr};

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// A connection to the X server listening on the local socket of a display such as ":99" or
// ":0.0", or -1 when none answers.
int ConnectLocalServer(const std::string& display)
{
    const std::string number = display.substr(1, display.find('.') - 1);
    const std::string socketPath = "/tmp/.X11-unix/X" + number;
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) {
        return -1;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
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
    if (!Environment("WAYLAND_DISPLAY").empty() && platform.rfind("xcb", 0) != 0) {
        return {};
    }
    const std::string display = Environment("DISPLAY");
    if (display.empty()) {
        return "no display to open the window on (DISPLAY is not set; try xvfb-run)";
    }
    if (display.front() == ':') {
        const int connection = ConnectLocalServer(display);
        if (connection < 0) {
            return "no display to open the window on (nothing answers on DISPLAY " + display + ")";
        }
        probe = DisplayProbe(connection);
    }
    return {};
}

GuiSession::GuiSession()
{
    m_qt = std::make_unique<QApplication>(argumentCount, arguments);
    QApplication::setApplicationDisplayName(platform::host::Application::kTitle);
    m_driver = std::make_shared<platform::ui::qt::QtDriver>();
}

GuiSession::~GuiSession()
{
    m_driver.reset();
    m_qt.reset();
}

std::shared_ptr<platform::ui::UiDriver> GuiSession::Driver() const { return m_driver; }

int GuiSession::Run(const std::shared_ptr<platform::host::Application>& application,
                    const std::optional<std::filesystem::path>& document, const GuiOptions& options)
{
    platform::ui::qt::HostWindow window(application, *m_driver);
    if (options.width > 0 && options.height > 0) {
        window.resize(options.width, options.height);
    }
    window.show();
    if (document && !window.OpenDocument(*document)) {
        return 1;
    }
    if (options.screenshot.empty()) {
        return QApplication::exec();
    }
    // The picture waits until the window is laid out and its map drawn at its final size.
    const int before = window.Canvas().Drawings();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000 &&
           (window.Canvas().Drawings() == before || clock.elapsed() < 500)) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    const bool saved = window.grab().save(QString::fromStdString(options.screenshot.string()));
    return saved ? 0 : 1;
}

} // namespace plotvane
