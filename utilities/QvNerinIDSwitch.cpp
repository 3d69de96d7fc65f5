#include "utilities/QvNerinIDSwitch.h"

#include "platform/com/ClassId.h"
#include "platform/host/Application.h"
#include "platform/host/Editor.h"
#include "platform/outside/UniqueIdMgr.h"
#include "platform/ui/MsgBox.h"

namespace utilities
{

void QvNerinIDSwitch::OnCreate(const platform::com::ObjectPtr& hook)
{
    ToolgroveCommand::OnCreate(hook);
    m_enabled = true;
}

void QvNerinIDSwitch::OnClick()
{
    if (!App())
        return;
    const auto editor =
        std::dynamic_pointer_cast<platform::host::Editor>(App()->FindExtensionByCLSID(
            platform::com::ClassId::FromProgId(platform::host::Editor::kProgId)));
    if (!editor) {
        ShowMessage("Could not find the editor.", platform::ui::kOkOnly, Caption());
        platform::host::Application::ReportFailure("Could not find the editor.");
        return;
    }
    const auto manager =
        std::dynamic_pointer_cast<platform::outside::UniqueIdMgr>(editor->FindExtension(
            platform::com::ClassId::FromProgId(platform::outside::UniqueIdMgr::kProgId)));
    if (!manager) {
        ShowMessage("UniqueIDMgr is not loaded.");
        platform::host::Application::ReportFailure("UniqueIDMgr is not loaded.");
        return;
    }
    const bool disabled = manager->Disabled();
    const std::string title = disabled ? "NerinID manager is currently disabled."
                                       : "NerinID manager is currently enabled.";
    const std::string question = disabled ? "Would you like to ENABLE the NerinID manager ?"
                                          : "Would you like to DISABLE the NerinID manager ?";
    if (ShowMessage(question, platform::ui::kYesNo, title) == platform::ui::kYes)
        manager->SetDisabled(!manager->Disabled());
}

} // namespace utilities
