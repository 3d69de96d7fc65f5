#pragma once

#include "tools/shell/RequestCommand.h"

namespace tools::watershed
{

/// Longest Flow Path: for each drainage area (the selected ones, or all) the flow path from its
/// boundary cell farthest upstream along the flow, down the flow directions and cut to the area,
/// written to LongestFlowPath with the area's NerinID in DrainID.
class clsWshLongestFP final : public shell::RequestCommand
{
  public:
    std::string Caption() override { return "Longest Flow Path"; }
    std::string Message() override { return "Determine longest flow path in a drainage area"; }
    std::string Name() override { return "LongestFlowPath"; }
    std::string Tooltip() override { return "Computes longest flow path in the drainage area"; }

  protected:
    std::int32_t HelpContext() const override { return 67; }
    shell::LayerRequest Request() const override;
    shell::DriverTexts Texts() const override;
    std::int32_t Worker(framework::QvProgWorkMgr& manager,
                        const std::shared_ptr<framework::QvLayers>& layers,
                        const std::string& title) override;
};

} // namespace tools::watershed
