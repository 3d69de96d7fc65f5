#pragma once

#include "tools/terrain/TerrainFormCommand.h"
#include "tools/terrain/frmBuildWalls.h"

namespace tools::terrain
{

/// Build Walls: walls raised into the elevation grid DEM, written as WalledDEM. Inner walls
/// (IntWallFeature: the cells within the inner-wall buffer of points and lines, or of the rings
/// of polygons, and every cell they pass through) are raised by the wall height h; outside the
/// outer-wall polygons (ExtWallPoly) a ring three cells wide is raised by 2h and everything
/// beyond it cut away; breach lines (BreachLine, with their own buffer) get the DEM back. Of each
/// layer the selected features count, else all; they are projected into the grid's system.
class clsBuildWalls final : public TerrainFormCommand<frmBuildWalls>
{
  public:
    std::string Caption() override { return "Build Walls"; }
    std::string Message() override { return "Build walls onto a DEM"; }
    std::string Name() override { return "BuildWalls"; }
    std::string Tooltip() override { return "Build Walls"; }

  protected:
    std::int32_t HelpContext() const override { return 102; }
    LayerRequest Request() const override;
    DriverTexts Texts() const override;
    std::int32_t Worker(framework::QvProgWorkMgr& manager,
                        const std::shared_ptr<framework::QvLayers>& layers,
                        const std::string& title) override;
    /// Sets the form from the function "BuildWalls" of the configuration, then runs the driver.
    void Run() override;

  private:
    double m_wallBuffer = 0;
    double m_breachBuffer = 0;
    double m_wallHeight = 10000;
};

} // namespace tools::terrain
