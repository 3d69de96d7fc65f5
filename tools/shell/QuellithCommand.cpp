/*
 * Takes a command from creation to click. OnCreate keeps the application and binds the framework
 * into the shared Quellith9Context, so one command's binding serves the others of the library.
 * OnClick reads that same context again, checks view, framework and configuration in that order,
 * and only then calls Run(). Both handlers catch whatever is thrown and turn it into a message.
 */
#include "tools/shell/QuellithCommand.h"

#include "framework/ProgWorkMgr.h"
#include "framework/common/ErrorHandling.h"
#include "platform/host/Application.h"
#include "platform/ui/MsgBox.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/shell/modConst.h"

namespace tools::shell
{

void ShowMessage(std::string_view text, std::string_view title, int style)
{
    platform::ui::MsgBox(std::string(text), style,
                         std::string(title.empty() ? modConst::kTitle : title));
}

bool RefusedInLayoutView(const platform::host::Application& application, std::string_view title)
{
    // No document counts as no layout view, so the command is not refused here and any later step
    // has to cope with a missing document itself.
    const auto document = application.Document();
    if (!document || !document->IsPageLayoutActive())
        return false;
    ShowMessage(modConst::kMsgLayoutView, title);
    // Whatever the command makes of it, its run ends here, refused.
    platform::host::Application::ReportFailure(std::string(modConst::kMsgLayoutView));
    return true;
}

std::string QuellithCommand::Category() { return std::string(modConst::kCategory); }

std::string QuellithCommand::HelpFile() { return Quellith9Context::Instance().sHelpFile; }

std::string QuellithCommand::FunctionParam(std::string_view paramName)
{
    auto& context = Quellith9Context::Instance();
    // Commands can be asked for parameters before the framework is bound; an empty string then
    // lets the caller fall back, as OnCreate does for the help topic.
    if (!context.pProgWorkMgr)
        return {};
    std::string config = context.sConfigName;
    return context.pProgWorkMgr->GetFunctionParam(config, FunctionName(), paramName, "");
}

void QuellithCommand::OnCreate(const platform::com::ObjectPtr& hook)
{
    try {
        // A hook of another type leaves m_app null, which is why OnClick tests it before looking
        // at the view.
        m_app = std::dynamic_pointer_cast<platform::host::Application>(hook);
        auto& context = Quellith9Context::Instance();
        // The flag is stored only from the result, so after a failed binding the next command
        // created tries again.
        if (!context.bFrameworkBound)
            context.bFrameworkBound = modConst::BindFramework(m_app, modConst::kConfigFileName);
        if (!context.pProgWorkMgr) {
            if (ReportsMissingFrameworkOnCreate())
                ShowMessage(modConst::kMsgFrameworkNotLoaded);
            return;
        }
        // The parameter's name is itself a resource string of the framework, so this has to come
        // after the manager check.
        m_helpTopic = FunctionParam(context.pProgWorkMgr->GetResString(modConst::kHelpTopicResId));
        if (m_helpTopic.empty())
            m_helpTopic = HelpTopicFallback();
        OnCreated();
    } catch (...) {
        const auto error = framework::common::ErrorHandling::TrappedError(std::current_exception(),
                                                                          Name() + ".OnCreate");
        ShowMessage(std::to_string(error.Number()) + ", " + error.Description());
    }
}

void QuellithCommand::OnClick()
{
    using platform::host::Application;
    try {
        if (m_app && RefusedInLayoutView(*m_app)) {
            Application::ReportFailure(std::string(modConst::kMsgLayoutView));
            return;
        }
        if (!Quellith9Context::Instance().pProgWorkMgr) {
            ShowMessage(modConst::kMsgFrameworkNotLoaded);
            Application::ReportFailure(std::string(modConst::kMsgFrameworkNotLoaded));
            return;
        }
        const auto& context = Quellith9Context::Instance();
        // The two parts are joined with nothing between them, so sLibraryPath must end with its
        // own separator. An unreadable configuration ends the click before Run().
        if (!context.pProgWorkMgr->ConfigurationReadable(
                context.sLibraryPath + std::string(modConst::kConfigFileName), modConst::kTitle))
            return;
        Run();
    } catch (...) {
        const auto error = framework::common::ErrorHandling::TrappedError(std::current_exception(),
                                                                          Name() + ".OnClick");
        // A cancel is reported to the host without a message box; other errors show and report the
        // same text, number first, such as "20001, " and the description.
        if (error.IsCancel()) {
            Application::ReportCancel(error.Description());
        } else {
            const std::string text = std::to_string(error.Number()) + ", " + error.Description();
            ShowMessage(text);
            Application::ReportFailure(text);
        }
    }
}

} // namespace tools::shell
