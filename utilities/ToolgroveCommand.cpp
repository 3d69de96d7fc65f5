/*
 * Holds the behaviour shared by the library's commands. A command keeps its application and
 * document when it is created and looks the framework up again on a click. The free functions show
 * boxes, unload windows and turn a caught exception into the outcome of the run, either with a box
 * or in silence.
 */
#include "utilities/ToolgroveCommand.h"

#include "framework/ProgWorkMgr.h"
#include "framework/common/dCollection.h"
#include "platform/com/ClassId.h"
#include "platform/com/Error.h"
#include "platform/host/Application.h"
#include "platform/ui/CommonDialog.h"
#include "platform/ui/MsgBox.h"
#include "utilities/Toolgrove9Context.h"
#include "utilities/modConst.h"

namespace utilities
{

std::string ToolgroveCommand::Category() { return modConst::kCategory; }

void ToolgroveCommand::OnCreate(const platform::com::ObjectPtr& hook)
{
    // A hook that is not an application leaves both pointers null, so code that uses App() or
    // Document() has to test them first.
    m_app = std::dynamic_pointer_cast<platform::host::Application>(hook);
    m_doc = m_app ? m_app->Document() : nullptr;
}

std::shared_ptr<framework::QvProgWorkMgr> ToolgroveCommand::FindFramework() const
{
    std::shared_ptr<framework::QvProgWorkMgr> framework;
    // The cast also gives null for an extension of another type, so no application, no extension
    // and a wrong type all end in the same message below.
    if (m_app)
        framework = std::dynamic_pointer_cast<framework::QvProgWorkMgr>(m_app->FindExtensionByCLSID(
            platform::com::ClassId::FromProgId(modConst::kFrameworkProgId)));
    if (!framework) {
        const std::string text = std::string(modConst::kFrameworkProgId) + " is not loaded.";
        ShowMessage(text);
        platform::host::Application::ReportFailure(text);
    }
    return framework;
}

framework::common::dCollection ToolgroveCommand::HelpRequest(framework::QvProgWorkMgr& framework)
{
    framework::common::dCollection request;
    const std::string caption = Caption();
    // "XML Manager..." gives "XML Manager". Without a dot, find returns npos and substr keeps the
    // whole caption.
    request.Add(caption.substr(0, caption.find('.')),
                framework.GetResString(modConst::kResHelpTopic));
    return request;
}

int ShowMessage(std::string_view text, int style, std::string_view title)
{
    return platform::ui::MsgBox(std::string(text), style,
                                std::string(title.empty() ? modConst::kTitle : title));
}

void UnloadLibraryWindows(const platform::ui::Form* keep)
{
    // IsLoaded is asked again just before each Unload, so a window that went away along with an
    // earlier one is passed over.
    for (const auto& form : Toolgrove9Context::Instance().Forms().Loaded())
        if (form.get() != keep && form->IsLoaded())
            form->Unload();
}

void ShowClickError(std::string_view source, const std::exception& error)
{
    // The pointer form of the cast gives null instead of throwing, so an exception of another type
    // is reported with number 0 and its what() text.
    const auto* known = dynamic_cast<const platform::Error*>(&error);
    const std::string text = "From " + std::string(source) + ": " +
                             std::to_string(known ? known->Number() : 0) + ", " +
                             (known ? known->Description() : std::string(error.what()));
    ShowMessage(text);
    platform::host::Application::ReportFailure(text);
}

void EndClickQuietly(const std::exception& error)
{
    const auto* known = dynamic_cast<const platform::Error*>(&error);
    // Only a platform error with the dialog's cancel number counts as a cancel; any other
    // exception, even one without a number, is a failure.
    if (known && known->Number() == platform::ui::CommonDialog::kCancelErrorNumber)
        platform::host::Application::ReportCancel("");
    else
        platform::host::Application::ReportFailure(known ? known->Description()
                                                         : std::string(error.what()));
}

} // namespace utilities
