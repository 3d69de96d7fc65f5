#pragma once

#include "tools/network/FlowDirectionCommand.h"

namespace tools::network
{

/// Set Flow Direction...: sets the flow direction of the current network's edges from a chosen
/// code or from a common integer field of the edge classes (frmSetFlowDir).
class clsSetFlowDir final : public FlowDirectionCommand
{
  public:
    std::string Caption() override { return "Set Flow Direction..."; }
    std::string Message() override
    {
        return "Assign flow direction based on a selected korvaneFlowDirection constant or an "
               "attribute in the edge table";
    }
    std::string Name() override { return "NerinVectorTools_AsgFlowDir"; }
    std::string Tooltip() override { return "Assign Flow Direction"; }
    std::int32_t HelpContextID() override { return 24; }

  protected:
    std::string FunctionName() override { return "SetFlowDirection"; }
    std::string HelpTopicFallback() override { return "Set Flow Direction"; }
    std::string ClickTitle() const override { return "Set Flow Direction"; }
    std::unique_ptr<NetworkLayerForm> MakeForm() override;
};

} // namespace tools::network
