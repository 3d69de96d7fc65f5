#pragma once

#include "tools/terrain/TerrainCommand.h"

namespace tools::terrain
{

/// Flow Direction: the D8 flow directions of the filled elevation grid NerinDEM, kept only
/// inside the outer wall polygons ExtWallPoly when that layer is given, written as FlowDirGrid.
class clsFlowDirection final : public TerrainCommand
{
  public:
    std::string Caption() override { return "Flow Direction"; }
    std::string Message() override { return "Determine flow direction grid for a DEM"; }
    std::string Name() override { return "FlowDirection"; }
    std::string Tooltip() override { return "FlowDirection"; }

  protected:
    std::int32_t HelpContext() const override { return 3; }
    LayerRequest Request() const override;
    DriverTexts Texts() const override;
    std::int32_t Worker(framework::QvProgWorkMgr& manager,
                        const std::shared_ptr<framework::QvLayers>& layers,
                        const std::string& title) override;
};

} // namespace tools::terrain
