/*
 * Takes the click through its checks and then hands the application, network and help settings to
 * a modal form. An unsaved document or a lacking extension ends the run, but a lacking network
 * only warns and lets the form open with less on offer.
 */
#include "tools/attributes/clsAccumulate.h"

#include "platform/host/Application.h"
#include "platform/network/GeometricNetwork.h"
#include "platform/network/UtilityNetworkAnalysisExt.h"
#include "platform/ui/MsgBox.h"
#include "tools/attributes/frmAccumulate.h"
#include "tools/shell/Quellith9Context.h"

namespace tools::attributes
{

void clsAccumulate::Run()
{
    constexpr const char* kTitle = "Accumulate Attributes";
    if (!DocumentSaved(kTitle))
        return;
    const auto app = Application();
    const auto extension = std::dynamic_pointer_cast<platform::network::UtilityNetworkAnalysisExt>(
        app->FindExtensionByName(platform::network::UtilityNetworkAnalysisExt::kProgId));
    if (!extension) {
        platform::ui::MsgBox("NetworkAnalysisExt is not loaded!", platform::ui::kOkOnly, kTitle);
        platform::host::Application::ReportFailure("NetworkAnalysisExt is not loaded!");
        return;
    }
    auto network = extension->Analysis().CurrentNetwork();
    if (extension->Analysis().NetworkCount() == 0 || !network) {
        platform::ui::MsgBox("No current network found, tracing on the network will not be "
                             "available!",
                             platform::ui::kOkOnly, kTitle);
        // The network count can be 0 while the pointer is set; clearing it keeps pGN and
        // SetHasNetwork in agreement.
        network.reset();
    }
    auto& context = shell::Quellith9Context::Instance();
    if (!context.pHostApp)
        context.pHostApp = app;
    frmAccumulate form;
    form.pApp = app;
    form.pGN = network;
    form.sHelpFileName = HelpFile();
    form.sHelpTopic = sHelpTopic();
    // Set before Show, because the modal form has finished its work by the time Show returns.
    form.SetHasNetwork(network != nullptr);
    form.Show(platform::ui::kModal);
    form.Unload();
}

} // namespace tools::attributes
