#pragma once

#include "tools/terrain/TerrainCommand.h"

namespace tools::terrain
{

/// Weighted Flow Accumulation: the sum of the weights of WeightGrid draining through each cell of
/// FlowDirGrid, written as WeightedFac (integers only when every sum is whole and fits 32 bits).
class clsWeightFac final : public TerrainCommand
{
  public:
    std::string Caption() override { return "Weighted Flow Accumulation"; }
    std::string Message() override { return "Weighted Flow Accumulation"; }
    std::string Name() override { return "WeightedFlowAccumulation"; }
    std::string Tooltip() override { return "Weighted Flow Accumulation"; }

  protected:
    std::int32_t HelpContext() const override { return 103; }
    LayerRequest Request() const override;
    DriverTexts Texts() const override;
    std::int32_t Worker(framework::QvProgWorkMgr& manager,
                        const std::shared_ptr<framework::QvLayers>& layers,
                        const std::string& title) override;
};

} // namespace tools::terrain
