/*
 * Shows a modal dialog for downstream lengths on the current network, for junctions or edges as
 * m_junction says, or a message when the extension or a network is lacking.
 */
#include "tools/attributes/LengthDownCommand.h"

#include "platform/host/Application.h"
#include "platform/network/GeometricNetwork.h"
#include "platform/network/UtilityNetworkAnalysisExt.h"
#include "platform/ui/MsgBox.h"
#include "tools/attributes/frmLengthDown.h"
#include "tools/shell/Quellith9Context.h"

namespace tools::attributes
{

void LengthDownCommand::Run()
{
    const auto say = [&](const std::string& text) {
        platform::ui::MsgBox(text, platform::ui::kOkOnly, Caption());
    };
    const auto app = Application();
    const auto extension = std::dynamic_pointer_cast<platform::network::UtilityNetworkAnalysisExt>(
        app->FindExtensionByName(platform::network::UtilityNetworkAnalysisExt::kProgId));
    // The cast gives null both for an extension that was not found and for one of another type.
    if (!extension) {
        say("NetworkAnalysisExt is not loaded!");
        return;
    }
    const auto current = extension->Analysis().CurrentNetwork();
    if (extension->Analysis().NetworkCount() == 0 || !current) {
        say("No current network found, please add a network and try again!!");
        return;
    }
    std::string field = FunctionParam("LengthDownField");
    // An empty parameter falls back to the default field name.
    if (field.empty())
        field = "LengthDown";
    auto& context = shell::Quellith9Context::Instance();
    // A host application that is already set is kept.
    if (!context.pHostApp)
        context.pHostApp = app;
    frmLengthDown form;
    form.m_pApp = app;
    form.m_pGN = current;
    form.m_sHelpFileName = HelpFile();
    form.m_sHelpTopic = sHelpTopic();
    form.m_sLengthDownField = field;
    form.SetJunction(m_junction);
    form.SetCaption(m_junction ? "Downstream Length for Junctions" : "Downstream Length for Edges");
    // Modal, so the form is filled completely beforehand, and Unload runs only once the user has
    // closed it.
    form.Show(platform::ui::kModal);
    form.Unload();
}

} // namespace tools::attributes
