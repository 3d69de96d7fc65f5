#include "tools/attributes/clsAssignNerinID.h"

#include "platform/host/Application.h"
#include "platform/host/Editor.h"
#include "platform/sys/OutputRun.h"
#include "platform/ui/MsgBox.h"
#include "tools/attributes/frmAssignNerinID.h"
#include "tools/shell/Quellith9Context.h"

namespace tools::attributes
{

bool clsAssignNerinID::BeforeGate()
{
    if (Application() && platform::host::FindEditor(*Application()))
        return true;
    platform::ui::MsgBox("Could not find Editor", platform::ui::kOkOnly, "Extension Not Found");
    platform::host::Application::ReportFailure("Could not find Editor");
    return false;
}

void clsAssignNerinID::Run()
{
    if (!DocumentSaved("Assign NerinID"))
        return;
    // The assignment keeps what it saved: every 5000 rows and each finished layer are saved for
    // good, and the identifiers it reserved are spent whatever the end, so its writes stand
    // outside the click's run (which would otherwise take them back after an Esc); how it ends
    // is still the run's (sys::OutputRun::Reported).
    const platform::sys::OutsideRun outside;
    auto& context = shell::Quellith9Context::Instance();
    frmAssignNerinID form;
    form.pApp = Application();
    form.pEditor = platform::host::FindEditor(*Application());
    form.pProgWorkMgr = context.pProgWorkMgr;
    form.sConfigName = context.sConfigName;
    form.sHelpFileName = context.sHelpFile;
    form.sHelpTopic = sHelpTopic();
    form.pLastFrameworkError = &context.lastFrameworkError;
    form.Show(platform::ui::kModal);
    // However the dialog ended, it is unloaded: the identifier manager gets its switch back.
    form.Unload();
}

} // namespace tools::attributes
