/*
 * Asks for the name and snap tolerance of a network to be generated and settles what happens when
 * the name is taken. OK looks the name up in pWorkspace: a free name is accepted at once, a name
 * used in another dataset has to be changed, and one used in pFeatureDataset is deleted if the
 * user agrees. bCancel carries the outcome: accepting hides the form, while cancelling unloads it.
 * pWorkspace, pFeatureDataset and dMinSnapTolerance must be set before the user works with the
 * form.
 */
#include "tools/network/frmNerinNetwork.h"

#include "framework/ProgWorkMgr.h"
#include "platform/com/Variant.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Application.h"
#include "platform/network/GeometricNetwork.h"
#include "platform/network/NetworkWorkspace.h"
#include "platform/network/NetworkWorkspaces.h"
#include "platform/network/UtilityNetworkAnalysisExt.h"
#include "platform/ui/MsgBox.h"
#include "tools/network/modNetworkUtils.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/shell/modQuellithFunctions.h"

#include <algorithm>
#include <cctype>

namespace tools::network
{

namespace
{

constexpr const char* kTitle = "Nerin Network Generation";

bool SameText(const std::string& a, const std::string& b)
{
    // The sizes are compared first because std::equal reads as many characters of b as a has. The
    // casts matter because std::tolower is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

frmNerinNetwork::frmNerinNetwork() : platform::ui::Form("frmNerinNetwork")
{
    SetCaption("NerinNetwork Properties");
    SetSize(4605, 2700);
    lblNetworkName.SetCaption("Network name:");
    lblSnapTolerance.SetCaption("Snap tolerance:");
    // The leading blanks put the text on the label's second line.
    lblWarning.SetCaption(std::string(64, ' ') +
                          "Network will be created based on NerinEdge and   NerinJunction only");
    cmdOK.SetCaption("OK");
    cmdOK.SetDefault(true);
    cmdCancel.SetCaption("Cancel");
    cmdCancel.SetCancel(true);
    cmdOK.Click = [this] { cmdOK_Click(); };
    cmdCancel.Click = [this] { cmdCancel_Click(); };
    txtSnapTolerance.LostFocus = [this] { txtSnapTolerance_LostFocus(); };
}

std::string frmNerinNetwork::MinimumText() const
{
    return platform::com::Variant(dMinSnapTolerance).ToString();
}

void frmNerinNetwork::cmdOK_Click()
{
    const std::string name = txtNetworkName.Text();
    const auto network = shell::modQuellithFunctions::FindGeometricNetwork(pWorkspace, name);
    if (!network) {
        bCancel = false;
        Hide();
        return;
    }
    const std::string dataset = network->FeatureDatasetName();
    // Dataset names are compared without regard to case, so "Hydro" and "HYDRO" count as the same
    // dataset.
    if (!SameText(dataset, pFeatureDataset)) {
        platform::ui::MsgBox(name + " already exists in " + dataset + ".\n" +
                                 " Enter a new name for the network.",
                             platform::ui::kOkOnly, kTitle);
        // The form stays open with a suggestion, "Streams" becoming "Streams1", which is looked up
        // in its turn at the next OK.
        txtNetworkName.SetText(name + "1");
        return;
    }
    const int answer = platform::ui::MsgBox(
        name + " already exists in " + dataset + ".\n" + " Do you want to delete the network?" +
            "\n" + "(Yes- Delete the network, No- Cancel the operation)",
        platform::ui::kYesNo, kTitle);
    // Declining the deletion cancels the whole operation, not just this name.
    if (answer != platform::ui::kYes) {
        bCancel = true;
        Unload();
        return;
    }
    try {
        // The network goes from the analysis extension of the host first, then from the data.
        const auto& manager = shell::Quellith9Context::Instance().pProgWorkMgr;
        // Without a manager, an application or an extension of the expected type, the analysis
        // step is skipped and the network is still deleted from the data.
        const auto app = manager ? manager->pApp() : nullptr;
        if (const auto extension =
                app ? std::dynamic_pointer_cast<platform::network::UtilityNetworkAnalysisExt>(
                          app->FindExtensionByName(
                              platform::network::UtilityNetworkAnalysisExt::kProgId))
                    : nullptr)
            extension->Analysis().RemoveNetwork(*network);
        platform::network::NetworkWorkspaces::Instance()
            .Of(pWorkspace)
            ->DeleteNetwork(network->FeatureDatasetName(), network->Name());
    } catch (const std::exception&) {
        // A network that may not be deleted stays; the worker's test of the name reports it.
    }
    // Reached after a failed deletion too, so the form then also closes as accepted.
    bCancel = false;
    Hide();
}

void frmNerinNetwork::cmdCancel_Click()
{
    bCancel = true;
    Unload();
}

void frmNerinNetwork::txtSnapTolerance_LostFocus()
{
    const platform::com::Variant typed(txtSnapTolerance.Text());
    // Text that is not a number is replaced by the minimum without a message; a number that is too
    // small gets one. With a minimum of 0.001, "abc" silently becomes 0.001, while 0.0005 brings
    // up the message first.
    if (!typed.IsNumeric()) {
        txtSnapTolerance.SetText(MinimumText());
        return;
    }
    if (typed.ToDouble() < dMinSnapTolerance) {
        platform::ui::MsgBox("Enter a value greater than " + MinimumText(), platform::ui::kOkOnly,
                             kTitle);
        txtSnapTolerance.SetText(MinimumText());
    }
}

} // namespace tools::network
