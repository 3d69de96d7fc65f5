#pragma once

#include "tools/terrain/TerrainCommand.h"

namespace tools::terrain
{

/// Catchment Grid Delineation: every cell takes the value of the link of LinkGrid it drains
/// inton/// along FlowDirGrid, written as CatchmentGrid; "Threshold" travels on from LinkGrid.
class clsWatershedDelineation final : public TerrainCommand
{
  public:
    std::string Caption() override { return "Catchment Grid Delineation"; }
    std::string Message() override { return "Determine catchment grid"; }
    std::string Name() override { return "CatchmentGridDelineation"; }
    std::string Tooltip() override { return "CatchmentGrid delineation."; }

  protected:
    std::int32_t HelpContext() const override { return 31; }
    LayerRequest Request() const override;
    DriverTexts Texts() const override;
    std::int32_t Worker(framework::QvProgWorkMgr& manager,
                        const std::shared_ptr<framework::QvLayers>& layers,
                        const std::string& title) override;
    std::string FunctionName() override { return "CatchmentGridDelineationOp"; }
};

} // namespace tools::terrain
