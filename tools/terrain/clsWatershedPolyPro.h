#pragma once

#include "tools/terrain/TerrainCommand.h"

namespace tools::terrain
{

/// Catchment Polygon Processing: the catchment grid CatchmentGrid as the polygon class
/// Catchment, one feature per grid value with a new NerinID and GridID = the grid value.
class clsWatershedPolyPro final : public TerrainCommand
{
  public:
    std::string Caption() override { return "Catchment Polygon Processing"; }
    std::string Message() override { return "Determine catchment polygons"; }
    std::string Name() override { return "CatchmentPolygonProcessing"; }
    std::string Tooltip() override { return "Catchment Polygon Processing"; }

  protected:
    std::int32_t HelpContext() const override { return 32; }
    LayerRequest Request() const override;
    DriverTexts Texts() const override;
    std::int32_t Worker(framework::QvProgWorkMgr& manager,
                        const std::shared_ptr<framework::QvLayers>& layers,
                        const std::string& title) override;
};

} // namespace tools::terrain
