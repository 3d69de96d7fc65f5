/*
 * Opens the modal window that assigns identifiers. The click needs the application, then the
 * editor, then the framework, and stops at the first one missing. It hands all three to the window
 * before showing it, and reports an exception in a box with the step reached.
 */
#include "utilities/clsAssignNerinID.h"

#include "framework/ProgWorkMgr.h"
#include "platform/com/ClassId.h"
#include "platform/com/Error.h"
#include "platform/host/Application.h"
#include "platform/host/Editor.h"
#include "platform/sys/OutputRun.h"
#include "platform/ui/MsgBox.h"
#include "tools/attributes/frmAssignNerinID.h"
#include "utilities/modConst.h"

namespace utilities
{

void clsAssignNerinID::OnClick()
{
    // Tells the error text how far the click came. It is set before the work it stands for, so
    // "lNumber=8" means that storing the editor failed, while 9 covers everything from storing the
    // framework to unloading the window.
    int step = 0;
    try {
        if (!App())
            return;
        const auto editor =
            std::dynamic_pointer_cast<platform::host::Editor>(App()->FindExtensionByCLSID(
                platform::com::ClassId::FromProgId(platform::host::Editor::kProgId)));
        step = 1;
        if (!editor) {
            ShowMessage("Could not find the editor.", platform::ui::kOkOnly, Caption());
            platform::host::Application::ReportFailure("Could not find the editor.");
            return;
        }
        step = 4;
        const auto framework = FindFramework();
        if (!framework)
            return;
        step = 5;
        // What the assignment saved (every 5000 rows, each finished layer) is kept whatever its
        // end, so its writes stand outside the click's run; how it ends is still the run's.
        const platform::sys::OutsideRun outside;
        // Created after the OutsideRun object and so destroyed before it, which keeps even the
        // window's clean-up outside the click's run.
        tools::attributes::frmAssignNerinID window(
            tools::attributes::AssignFormVariant::AssignUniqueID());
        step = 6;
        window.pApp = App();
        step = 8;
        window.pEditor = editor;
        step = 9;
        window.pProgWorkMgr = framework;
        // A modal Show returns only once the window is closed, so the three members above must be
        // set before it.
        window.Show(platform::ui::kModal);
        window.Unload();
    } catch (const std::exception& error) {
        const auto* known = dynamic_cast<const platform::Error*>(&error);
        const std::string text =
            "from clsAssignNerinID:" + std::to_string(known ? known->Number() : 0) + ", " +
            (known ? known->Description() : std::string(error.what())) +
            "lNumber=" + std::to_string(step);
        ShowMessage(text);
        platform::host::Application::ReportFailure(text);
    }
}

} // namespace utilities
