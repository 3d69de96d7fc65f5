/*
 * Runs one click of an attribute command as a chain of checks that each end it early, with the
 * real work left to Run. The host application and the work manager come from the shared
 * Quellith9Context. Anything thrown along the chain, checks included, is turned into one error,
 * shown, and then reported to the host as a cancel or a failure.
 */
#include "tools/attributes/AttributeCommand.h"

#include "framework/ProgWorkMgr.h"
#include "framework/QvUtilsGen.h"
#include "framework/common/ErrorHandling.h"
#include "framework/common/QvError.h"
#include "platform/host/Application.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/shell/modConst.h"

namespace tools::attributes
{

namespace
{

using shell::Quellith9Context;

} // namespace

void AttributeCommand::OnCreate(const platform::com::ObjectPtr& hook)
{
    // A hook of another type casts to null, which then replaces the shared pointer.
    if (m_info.keepsHostApplication)
        Quellith9Context::Instance().pHostApp =
            std::dynamic_pointer_cast<platform::host::Application>(hook);
    QuellithCommand::OnCreate(hook);
}

void AttributeCommand::OnClick()
{
    try {
        // Nothing is reported on this return, so an override has to report its own refusal, as
        // DocumentSaved does when the framework is missing.
        if (!BeforeGate())
            return;
        // Without an application the layout check is skipped and the click goes on.
        if (const auto app = Application(); app && shell::RefusedInLayoutView(*app, Caption()))
            return;
        if (!Quellith9Context::Instance().pProgWorkMgr) {
            shell::ShowMessage(shell::modConst::kMsgFrameworkNotLoaded);
            platform::host::Application::ReportFailure(
                std::string(shell::modConst::kMsgFrameworkNotLoaded));
            return;
        }
        Run();
    } catch (...) {
        const auto error = framework::common::ErrorHandling::TrappedError(std::current_exception(),
                                                                          Name() + ".OnClick");
        ReportClickError(error);
        // However it was told, the error ends the command's run.
        if (error.IsCancel())
            platform::host::Application::ReportCancel(error.Description());
        else
            platform::host::Application::ReportFailure(std::to_string(error.Number()) + ", " +
                                                       error.Description());
    }
}

void AttributeCommand::ReportClickError(const framework::common::QvError& error)
{
    // A cancel stays silent here; error 5 with text "Bad input" shows "5, Bad input".
    if (!error.IsCancel())
        shell::ShowMessage(std::to_string(error.Number()) + ", " + error.Description());
}

bool AttributeCommand::DocumentSaved(const std::string& title)
{
    const auto& manager = Quellith9Context::Instance().pProgWorkMgr;
    // Tested again because BeforeGate runs ahead of OnClick's manager test, which doesn't look at
    // pUtils().
    if (!manager || !manager->pUtils()) {
        shell::ShowMessage(shell::modConst::kMsgFrameworkNotLoaded);
        platform::host::Application::ReportFailure(
            std::string(shell::modConst::kMsgFrameworkNotLoaded));
        return false;
    }
    // The command's own application: the library-wide one is set only by the commands that
    // were created first.
    return manager->pUtils()->IsDocumentSaved(Application().get(), "", title, false);
}

} // namespace tools::attributes
