#pragma once

#include "tools/shell/RequestCommand.h"

namespace tools::watershed
{

/// Longest Flow Path for Watersheds: for each watershed the longer of the path traced inside its
/// part of the outlet catchment and the stored path of the adjoint catchment upstream joined to the
/// catchment's drainage line.
class clsWshLongestFPAdj final : public shell::RequestCommand
{
  public:
    std::string Caption() override { return "Longest Flow Path for Watersheds"; }
    std::string Message() override { return "Determine longest flow path for watersheds"; }
    std::string Name() override { return "LongestFlowPathWatersheds"; }
    std::string Tooltip() override { return "Computes longest flow path in the watershed"; }

  protected:
    std::string FunctionName() override { return "LongestFlowpathWatersheds"; }
    std::int32_t HelpContext() const override { return 110; }
    shell::LayerRequest Request() const override;
    shell::DriverTexts Texts() const override;
    std::int32_t Worker(framework::QvProgWorkMgr& manager,
                        const std::shared_ptr<framework::QvLayers>& layers,
                        const std::string& title) override;
};

} // namespace tools::watershed
