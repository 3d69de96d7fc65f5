/*
 * Opens the library's help at a fixed topic. OnCreate keeps the host application and attempts the
 * shared framework binding, but OnClick does not depend on its success: it finds the manager
 * itself and takes only the configuration name from Stagerun9Context.
 */
#include "batch/shell/clsHelp.h"

#include "batch/engine/Stagerun9Context.h"
#include "batch/engine/modConst.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvUtilsGen.h"
#include "platform/com/ClassId.h"
#include "platform/host/Application.h"

namespace batch::shell
{

namespace modConst = engine::modConst;
using engine::Stagerun9Context;

std::string clsHelp::Category() { return std::string(modConst::kCategory); }

void clsHelp::OnCreate(const platform::com::ObjectPtr& hook)
{
    m_app = std::dynamic_pointer_cast<platform::host::Application>(hook);
    auto& context = Stagerun9Context::Instance();
    if (!context.bFrameworkBound)
        context.bFrameworkBound = modConst::BindFramework(m_app, modConst::kConfigFileName);
}

void clsHelp::OnClick()
{
    if (!m_app || modConst::RefusedInLayoutView(*m_app, Caption()))
        return;
    try {
        // Looked up at every click: the help works before any batch command bound the library.
        const auto manager =
            std::dynamic_pointer_cast<framework::QvProgWorkMgr>(m_app->FindExtensionByCLSID(
                platform::com::ClassId::FromProgId(modConst::kFrameworkProgId)));
        if (!manager) {
            // The user sees "Corelane9.QvProgWorkMgr is not loaded." and the same text is reported
            // to the host as a failure.
            const std::string text = std::string(modConst::kFrameworkProgId) + " is not loaded.";
            modConst::ShowMessage(text);
            platform::host::Application::ReportFailure(text);
            return;
        }
        // The help belongs to the window of the manager's application; this command's own host
        // stands in when the manager has none.
        const auto& window = manager->pApp() ? manager->pApp() : m_app;
        // Asked for anew because the context's sHelpFile is filled only by a successful bind. The
        // configuration name may still be empty here.
        const std::string helpFile =
            manager->GetHelpFileName(Stagerun9Context::Instance().sConfigName);
        Stagerun9Context::Instance().Utils().OpenHelpFile(window->hWnd(), helpFile, kTopic);
    } catch (const std::exception&) {
        // the click ends quietly, as help that cannot be shown does
    }
}

} // namespace batch::shell
