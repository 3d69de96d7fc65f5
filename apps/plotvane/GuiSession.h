#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace platform::host
{
class Application;
}
namespace platform::ui
{
class UiDriver;
}

namespace plotvane
{

/// What `plotvane gui` was asked besides its document.
struct GuiOptions {
    /// Not empty: once the map is drawn, write a picture of the window there and close it.
    std::filesystem::path screenshot;
    /// The window's size in pixels (0: the default).
    int width = 0;
    int height = 0;
};

/// A connection to the local X server that showed it answers, held until Qt has connected: an X
/// server whose last client leaves starts anew, and a connection made meanwhile fails.
class DisplayProbe
{
  public:
    DisplayProbe() = default;
    explicit DisplayProbe(int descriptor) : m_descriptor(descriptor) {}
    DisplayProbe(const DisplayProbe&) = delete;
    DisplayProbe& operator=(const DisplayProbe&) = delete;
    DisplayProbe& operator=(DisplayProbe&& other) noexcept;
    ~DisplayProbe();

  private:
    int m_descriptor = -1;
};

/// Why no window can be opened here, in one line ("" when there is a display). For a local X
/// display, `probe` keeps the connection that showed the server answers.
std::string MissingDisplay(DisplayProbe& probe);

/// The window of `plotvane gui`: Qt's application, the window driver (active from the start,
/// so every form the host shows gets a window) and the host's main window. It lives in the
/// window module beside the host, loaded by `gui` only: every other command starts without
/// linking Qt and the libraries it needs.
class GuiSession
{
  public:
    virtual ~GuiSession() = default;
    virtual std::shared_ptr<platform::ui::UiDriver> Driver() const = 0;
    /// Shows the main window on the started host (with the document, when given) until it is
    /// closed; returns the exit status.
    virtual int Run(const std::shared_ptr<platform::host::Application>& application,
                    const std::optional<std::filesystem::path>& document,
                    const GuiOptions& options) = 0;
};

/// The window module's function that starts its session, which the caller then owns.
inline constexpr const char* kGuiSessionEntryPoint = "plotvane_start_gui_session";

/// Loads the window module (`module`, in the library folder beside the host's `executable`
/// folder) and starts its session; an error naming the module when it cannot be loaded.
std::shared_ptr<GuiSession> StartGuiSession(const std::filesystem::path& executable,
                                            const std::string& module);

} // namespace plotvane
