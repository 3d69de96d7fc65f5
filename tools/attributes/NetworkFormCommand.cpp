/*
 * Opens the modal form that belongs to the command's kind, once a current network is known to
 * exist. Run first obtains the analysis extension and its network, and either check can end the
 * command with a message. It then hands the application, network and help details to the form
 * through one shared step, adds the field name and shows it.
 */
#include "tools/attributes/NetworkFormCommand.h"

#include "platform/host/Application.h"
#include "platform/network/GeometricNetwork.h"
#include "platform/network/UtilityNetworkAnalysisExt.h"
#include "platform/ui/MsgBox.h"
#include "tools/attributes/frmLengthDown.h"
#include "tools/attributes/frmNextDSJunctions.h"
#include "tools/shell/Quellith9Context.h"

namespace tools::attributes
{

void NetworkFormCommand::Run()
{
    // Each refusal here ends the command: its run fails with what the user was told.
    const auto say = [&](const std::string& text) {
        // The user sees the message first; the same text is then reported to the host as the
        // failure of the run.
        platform::ui::MsgBox(text, platform::ui::kOkOnly, Caption());
        platform::host::Application::ReportFailure(text);
    };
    const auto app = Application();
    const auto extension = std::dynamic_pointer_cast<platform::network::UtilityNetworkAnalysisExt>(
        app->FindExtensionByName(platform::network::UtilityNetworkAnalysisExt::kProgId));
    if (!extension) {
        say("NetworkAnalysisExt is not loaded!");
        return;
    }
    const auto current = extension->Analysis().CurrentNetwork();
    // Networks can be loaded while none is current, so a count above 0 is not enough.
    if (extension->Analysis().NetworkCount() == 0 || !current) {
        say("No current network found, please add a network and try again!!");
        return;
    }
    auto& context = shell::Quellith9Context::Instance();
    // An application already held by the shared context is kept.
    if (!context.pHostApp)
        context.pHostApp = app;
    const auto fill = [&](network::NetworkLayerForm& form) {
        form.m_pApp = app;
        form.m_pGN = current;
        form.m_sHelpFileName = HelpFile();
        form.m_sHelpTopic = sHelpTopic();
    };
    if (m_kind == Kind::NextJunctions) {
        std::string field = FunctionParam("NextDownIDField");
        frmNextDSJunctions form;
        fill(form);
        form.m_sNextDownIDField = field.empty() ? "NextDownID" : field;
        form.Show(platform::ui::kModal);
        form.Unload();
        return;
    }
    // Next junctions have returned above, so two kinds remain; a new Kind without its own branch
    // would get the form for edges.
    const bool junction = m_kind == Kind::JunctionLengths;
    std::string field = FunctionParam("LengthDownField");
    frmLengthDown form;
    fill(form);
    form.m_sLengthDownField = field.empty() ? "LengthDown" : field;
    form.SetJunction(junction);
    form.SetCaption(junction ? "Downstream Length for Junctions" : "Downstream Length for Edges");
    form.Show(platform::ui::kModal);
    form.Unload();
}

} // namespace tools::attributes
