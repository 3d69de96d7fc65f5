// Leafscope [--screenshot PICTURE] [file]: the XML viewer's window on the screen; the program
// ends with its last window.
#include "platform/ui/UiDriver.h"
#include "platform/ui/qt/FormWindow.h"
#include "platform/ui/qt/QtDriver.h"
#include "viewer/frmMain.h"
#include "viewer/modConst.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

namespace
{

constexpr const char* kUsage =
    "Usage: Leafscope [--screenshot PICTURE] [FILE]\n"
    "Shows an XML document as a tree, to view, edit, merge, save and print it.\n"
    "  FILE                  the document to open (the last one opened when not given)\n"
    "  --screenshot PICTURE  once the window is shown, write a picture of it (PNG) and close\n"
    "  -h, --help            show this text\n";

// An unset variable gives a null pointer, from which a string must not be built; unset and empty
// therefore look alike to the caller.
std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Waits while the window lays itself out and draws, then writes its picture.
bool SaveScreenshot(const platform::ui::qt::QtDriver& driver, const platform::ui::Form& form,
                    const std::string& path)
{
    QElapsedTimer clock;
    clock.start();
    // Events have to be processed for anything to be drawn, so this runs them for half a second
    // instead of sleeping.
    while (clock.elapsed() < 500) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    // A form without a window counts as a failed picture, like a failed save.
    platform::ui::qt::FormWindow* window = driver.WindowOf(form);
    return window != nullptr && window->grab().save(QString::fromStdString(path));
}

} // namespace

// Returns 0 on success, 1 without a display or picture, and 2 for an incomplete option. Arguments
// are read before Qt starts, so the help needs no display.
int main(int argc, char** argv)
{
    // The rest of the command line names the file, as one text.
    std::string commandLine;
    std::string screenshot;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (argument == "--screenshot") {
            if (i + 1 >= argc) {
                std::cerr << "Leafscope: --screenshot needs the file of the picture\n" << kUsage;
                return 2;
            }
            screenshot = argv[++i];
            continue;
        }
        // Unquoted words are joined again by single spaces: my and file.xml become "my file.xml".
        commandLine += (commandLine.empty() ? "" : " ") + argument;
    }

    // Qt would end the program itself if it found no display. Naming a Qt platform is enough to
    // pass this check.
    if (Environment("QT_QPA_PLATFORM").empty() && Environment("DISPLAY").empty() &&
        Environment("WAYLAND_DISPLAY").empty()) {
        std::cerr << "Leafscope: no display to open the window on (DISPLAY is not set)\n";
        return 1;
    }
    // Qt is shown only the program name and leaves the other arguments alone. It keeps a reference
    // to this count, which must outlive the application object.
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    QApplication::setApplicationDisplayName("Leafscope");
    auto driver = std::make_shared<platform::ui::qt::QtDriver>();
    platform::ui::SetActiveDriver(driver);
    int result = 0;
    {
        // The inner block destroys the window while its driver is still active and the application
        // still exists.
        leafscope::modConst::bDocumentChanged = false;
        leafscope::frmMain window(commandLine);
        window.Show(platform::ui::kModeless);
        if (screenshot.empty()) {
            result = QApplication::exec();
        } else {
            // The event loop is not entered here; taking the picture runs the events itself.
            result = SaveScreenshot(*driver, window, screenshot) ? 0 : 1;
            if (result != 0) {
                std::cerr << "Leafscope: the picture could not be written to " << screenshot
                          << "\n";
            }
            leafscope::modConst::bDocumentChanged = false; // nothing to ask at closing
            window.Unload();
        }
    }
    platform::ui::SetActiveDriver(nullptr);
    return result;
}
