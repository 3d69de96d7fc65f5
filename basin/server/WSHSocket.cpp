/*
 * Opens the watershed server window from a host command. OnClick needs the application, from the
 * hook or the running one, then the framework manager and the configured port, before it can load
 * and start the window. A framework that cannot be had and the exceptions caught here are shown in
 * a box and reported as the run's failure too.
 */
#include "basin/server/WSHSocket.h"

#include "basin/params/Basinkit9Context.h"
#include "basin/params/modConst.h"
#include "basin/server/ServerState.h"
#include "basin/server/frmSocket.h"
#include "framework/ProgWorkMgr.h"
#include "platform/com/Error.h"
#include "platform/host/Application.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/UiDriver.h"

namespace basin::server
{

using params::Basinkit9Context;
namespace modConst = params::modConst;

void WSHSocket::OnCreate(const platform::com::ObjectPtr& hook)
{
    try {
        m_app = std::dynamic_pointer_cast<platform::host::Application>(hook);
    } catch (const std::exception& e) {
        modConst::ShowErrorMessage("WSHPSocket", "", false, &e);
    }
}

void WSHSocket::OnClick()
{
    try {
        if (!m_app)
            m_app = platform::host::Application::Running();
        if (!m_app)
            return;
        auto& context = Basinkit9Context::Instance();
        bool bindingFailed = false;
        const auto progMgr = ServerFramework(*m_app, bindingFailed);
        if (!progMgr) {
            if (!bindingFailed)
                platform::ui::MsgBox("Corelane is not loaded.");
            // A failed binding has already shown its own box, so its text is taken from the last
            // message instead of showing a second box.
            platform::host::Application::ReportFailure(
                bindingFailed ? platform::ui::ActiveDriver().LastMessage()
                              : "Corelane is not loaded.");
            return;
        }
        const std::int16_t port = CommandPort(progMgr->GetFunctionParam(
            std::string_view(context.sConfigName), "OpenSocket", "PortNumber"));
        auto form = context.forms.Default<frmSocket>();
        form->Load();
        // The form is loaded before init and shown only once init has succeeded.
        if (form->init(progMgr, port))
            form->Show(platform::ui::kModeless);
        else
            form->Unload(); // nothing serves: the window is not kept loaded and hidden
    } catch (const platform::Error& e) {
        // Built once, so the box and the failure report say the same.
        const std::string text = std::to_string(e.Number()) + ", " + e.Description();
        platform::ui::MsgBox(text);
        platform::host::Application::ReportFailure(text);
    } catch (const std::exception& e) {
        const std::string text = std::to_string(platform::errors::kGeneric) + ", " + e.what();
        platform::ui::MsgBox(text);
        platform::host::Application::ReportFailure(text);
    }
}

} // namespace basin::server
