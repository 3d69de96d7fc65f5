#pragma once

#include "tools/shell/RequestCommand.h"

namespace tools::watershed
{

/// Longest Flow Path for Subwatersheds: for each subwatershed the longer of the path traced inside
/// its part of the outlet catchment and the flow path from the start of the catchment path of
/// greatest LengthDown in it, cut to the subwatershed.
class clsSubWshLongestFP final : public shell::RequestCommand
{
  public:
    std::string Caption() override { return "Longest Flow Path for Subwatersheds"; }
    std::string Message() override { return "Determine longest flow path for subwatersheds"; }
    std::string Name() override { return "LongestFlowPathSubwatersheds"; }
    std::string Tooltip() override { return "Computes longest flow path for subwatersheds"; }

  protected:
    std::string FunctionName() override { return "LongestFlowpathSubwatersheds"; }
    std::int32_t HelpContext() const override { return 111; }
    shell::LayerRequest Request() const override;
    shell::DriverTexts Texts() const override;
    std::int32_t Worker(framework::QvProgWorkMgr& manager,
                        const std::shared_ptr<framework::QvLayers>& layers,
                        const std::string& title) override;
};

} // namespace tools::watershed
