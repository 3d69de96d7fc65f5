/*
 * Runs the checks that come before a tool's own work on a click and hands back the framework
 * manager, or null as soon as one fails. Binding comes first, then the extension lookup, then the
 * saved-document question, which needs the manager just found.
 */
#include "basin/regression/GageToolClick.h"

#include "basin/params/Basinkit9Context.h"
#include "basin/params/modConst.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvUtilsGen.h"
#include "platform/com/ClassId.h"
#include "platform/host/Application.h"
#include "platform/ui/MsgBox.h"

namespace basin::regression
{

std::shared_ptr<framework::QvProgWorkMgr> BeginToolClick(platform::host::Application& app,
                                                         std::string_view savedTitle)
{
    namespace modConst = params::modConst;
    auto& context = params::Basinkit9Context::Instance();
    if (!context.bFrameworkBound) {
        if (!modConst::BindFramework(app, modConst::kConfigurationFile))
            return nullptr;
        // Set only after binding has succeeded, so a failed attempt is repeated on the next click,
        // while later clicks skip the step.
        context.bFrameworkBound = true;
    }
    auto manager = std::dynamic_pointer_cast<framework::QvProgWorkMgr>(
        app.FindExtensionByCLSID(platform::com::ClassId::FromProgId(modConst::kFrameworkProgId)));
    if (!manager) {
        platform::ui::MsgBox("Corelane is not loaded.");
        platform::host::Application::ReportFailure("Corelane is not loaded.");
        return nullptr;
    }
    if (!manager->pUtils()->IsDocumentSaved(manager->pApp().get(), {}, savedTitle, false))
        return nullptr;
    return manager;
}

} // namespace basin::regression
