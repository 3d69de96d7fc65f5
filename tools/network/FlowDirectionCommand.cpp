/*
 * Carries a flow direction command from the click to its modal form. OnClick turns the layout view
 * away before handing on to the base class, and Run checks the extension and the current network
 * before it builds the form. The derived command supplies the title and the form.
 */
#include "tools/network/FlowDirectionCommand.h"

#include "platform/host/Application.h"
#include "platform/network/GeometricNetwork.h"
#include "platform/network/UtilityNetworkAnalysisExt.h"
#include "platform/ui/Form.h"
#include "platform/ui/MsgBox.h"
#include "tools/network/NetworkLayerForm.h"
#include "tools/network/modNetworkUtils.h"
#include "tools/shell/Quellith9Context.h"

namespace tools::network
{

void FlowDirectionCommand::OnCreated()
{
    shell::Quellith9Context::Instance().pHostApp = Application();
}

void FlowDirectionCommand::OnClick()
{
    try {
        if (const auto app = Application(); app && shell::RefusedInLayoutView(*app, ClickTitle()))
            return;
    } catch (...) {
        // the shell's click reports what went wrong in reaching the view
    }
    // Also reached when there is no application or the layout check threw.
    QuellithCommand::OnClick();
}

void FlowDirectionCommand::Run()
{
    // Each refusal here ends the command: its run fails with what the user was told.
    const auto say = [&](const std::string& text) {
        platform::ui::MsgBox(text, platform::ui::kOkOnly, ClickTitle());
        platform::host::Application::ReportFailure(text);
    };
    const auto app = Application();
    auto& context = shell::Quellith9Context::Instance();
    // Only fills a gap; an application already held in the shared context is left alone.
    if (!context.pHostApp)
        context.pHostApp = app;
    const auto extension = std::dynamic_pointer_cast<platform::network::UtilityNetworkAnalysisExt>(
        app->FindExtensionByName(platform::network::UtilityNetworkAnalysisExt::kProgId));
    // The cast also gives null for an extension of another type, which gets the same message.
    if (!extension) {
        say("NetworkAnalysisExt is not loaded!");
        return;
    }
    const auto current = extension->Analysis().CurrentNetwork();
    if (extension->Analysis().NetworkCount() == 0 || !current) {
        say("No current network found, please add a network and try again!!");
        return;
    }
    auto form = MakeForm();
    // The shared members must be set before Show, which returns only after the modal form closes.
    form->m_pApp = app;
    form->m_pGN = current;
    form->m_sHelpFileName = HelpFile();
    form->m_sHelpTopic = sHelpTopic();
    form->Show(platform::ui::kModal);
}

} // namespace tools::network
