#pragma once

#include "tools/terrain/TerrainCommand.h"

namespace tools::terrain
{

/// Flow Accumulation: the number of cells draining through each cell of FlowDirGrid, written as
/// FlowAccGrid (integers when they fit 32 bits).
class clsFlowAccumulation final : public TerrainCommand
{
  public:
    std::string Caption() override { return "Flow Accumulation"; }
    std::string Message() override { return "Determine flow accumulation grid"; }
    std::string Name() override { return "FlowAccumulation"; }
    std::string Tooltip() override { return "FlowAccumulation"; }

  protected:
    std::int32_t HelpContext() const override { return 4; }
    LayerRequest Request() const override;
    DriverTexts Texts() const override;
    std::int32_t Worker(framework::QvProgWorkMgr& manager,
                        const std::shared_ptr<framework::QvLayers>& layers,
                        const std::string& title) override;
};

} // namespace tools::terrain
