// Leafscope [file]: the XML viewer's window on the screen; the program ends with its last
// window.
#include "platform/ui/UiDriver.h"
#include "platform/ui/qt/QtDriver.h"
#include "viewer/frmMain.h"
#include "viewer/modConst.h"

#include <QApplication>
#include <QWidget>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

namespace
{

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

} // namespace

int main(int argc, char** argv)
{
    // The whole command line names the file, as one text.
    std::string commandLine;
    for (int i = 1; i < argc; ++i)
        commandLine += (i > 1 ? " " : "") + std::string(argv[i]);

    if (Environment("QT_QPA_PLATFORM").empty() && Environment("DISPLAY").empty() &&
        Environment("WAYLAND_DISPLAY").empty()) {
        std::cerr << "Leafscope: no display to open the window on (DISPLAY is not set)\n";
        return 1;
    }
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    QApplication::setApplicationDisplayName("Leafscope");
    platform::ui::SetActiveDriver(std::make_shared<platform::ui::qt::QtDriver>());
    int result = 0;
    {
        leafscope::modConst::bDocumentChanged = false;
        leafscope::frmMain window(commandLine);
        window.Show(platform::ui::kModeless);
        result = QApplication::exec();
    }
    platform::ui::SetActiveDriver(nullptr);
    return result;
}
