#pragma once

#include "tools/terrain/TerrainFormCommand.h"
#include "tools/terrain/frmFillSink.h"

namespace tools::terrain
{

/// Fill Sinks: the elevation grid DEM with its sinks filled (all of them, or those no deeper than
/// the threshold the user gives on frmFillSink, in the grid's z-units), except inside the sink
/// polygons SinkPoly (the selected ones, else all), where the input elevations stay; written as
/// NerinDEM in the DEM's cell type.
class clsFillSinks final : public TerrainFormCommand<frmFillSink>
{
  public:
    std::string Caption() override { return "Fill Sinks"; }
    std::string Message() override { return "Fill sinks in a DEM"; }
    std::string Name() override { return "FillSinks"; }
    std::string Tooltip() override { return "Fill Sinks"; }

  protected:
    std::int32_t HelpContext() const override { return 2; }
    LayerRequest Request() const override;
    DriverTexts Texts() const override;
    std::int32_t Worker(framework::QvProgWorkMgr& manager,
                        const std::shared_ptr<framework::QvLayers>& layers,
                        const std::string& title) override;
    /// Sets the form from the function "FillSinks" of the configuration, then runs the driver.
    void Run() override;

  private:
    double m_fillThreshold = 10;
    double m_fillAll = 1;
};

} // namespace tools::terrain
