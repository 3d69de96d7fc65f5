#pragma once

#include "tools/network/FlowDirectionCommand.h"

namespace tools::network
{

/// Store Flow Direction...: copies the flow direction that the current network holds for each
/// edge into an integer field of the edge features (frmGetFlowDir), the field named by the
/// configuration's "FlowDirField" ("FlowDir" when empty).
class clsGetFlowDir final : public FlowDirectionCommand
{
  public:
    std::string Caption() override { return "Store Flow Direction..."; }
    std::string Message() override { return "Save current flow direction to the edge table"; }
    std::string Name() override { return "NerinVectorTools_StoreFlowDir"; }
    std::string Tooltip() override { return "Store Flow Direction"; }
    std::int32_t HelpContextID() override { return 82; }

  protected:
    std::string FunctionName() override { return "StoreFlowDirection"; }
    std::string HelpTopicFallback() override { return "Store Flow Direction"; }
    std::string ClickTitle() const override { return "Store Flow Direction"; }
    std::unique_ptr<NetworkLayerForm> MakeForm() override;
};

} // namespace tools::network
