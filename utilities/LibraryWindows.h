#pragma once

#include "platform/ui/CommonDialog.h"
#include "viewer/frmMain.h"

namespace utilities
{

/// The XML Manager window: the viewer's main window in its XML Manager face.
class frmXmlManager final : public leafscope::frmMain
{
  public:
    frmXmlManager() : leafscope::frmMain({}, leafscope::MainWindowVariant::XmlManager()) {}
};

/// The file dialog of the XML Manager window, the window loaded (hidden) when it was not.
platform::ui::CommonDialog& LibraryFileDialog();
/// Closes the XML Manager window and the windows it opened, when it is loaded.
void UnloadXmlManagerWindow();

} // namespace utilities
