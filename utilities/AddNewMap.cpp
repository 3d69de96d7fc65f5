/*
 * Handles the click that adds a map: it unloads the library's windows, asks for a name, stops with
 * the list of existing maps when the name is taken, and otherwise has the framework's utilities
 * create the map.
 */
#include "utilities/AddNewMap.h"

#include "framework/ProgWorkMgr.h"
#include "framework/QvUtilsGen.h"
#include "platform/host/Application.h"
#include "platform/host/MapDocument.h"
#include "platform/ui/MsgBox.h"
#include "utilities/Toolgrove9Context.h"

#include <algorithm>

namespace utilities
{

void AddNewMap::OnClick()
{
    // Any std::exception from the steps below ends in EndClickQuietly and does not leave the
    // click.
    try {
        UnloadLibraryWindows();
        if (!FindFramework() || !Document())
            return;
        const std::string typed = platform::ui::InputBox("Mapname", "", "MapName");
        if (typed.empty()) {
            platform::host::Application::ReportCancel(""); // no name: no map
            return;
        }
        std::string frameName = typed;
        // "My Map 2" becomes "MyMap2"; only the blank character goes, tabs would stay.
        std::erase(frameName, ' ');
        auto& utils = Toolgrove9Context::Instance().Utils();
        // The frame element is named without blanks, so that name is the one that must be free.
        if (utils.ElementNameExist(*Document(), typed) ||
            utils.ElementNameExist(*Document(), frameName)) {
            const std::string text = typed + " already exists.\r\nThe existing maps are: \r\n" +
                                     utils.GetMapElementNames(*Document());
            // The same text goes to the user and to the host as the reason for the failure.
            ShowMessage(text);
            platform::host::Application::ReportFailure(text);
            return;
        }
        std::string mapName = typed;
        utils.CreateMap(*Document(), frameName, true, mapName);
    } catch (const std::exception& error) {
        EndClickQuietly(error);
    }
}

} // namespace utilities
