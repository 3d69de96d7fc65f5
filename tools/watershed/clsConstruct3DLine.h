#pragma once

#include "platform/geometry/Point.h"
#include "tools/shell/RequestCommand.h"

namespace tools::watershed
{

/// Construct 3D Line: each line of Line2D (the selected ones, or all), taken to run from
/// upstream to downstream, draped on RawDEM, one sample per cell it crosses, into a Z-aware
/// line of Line3D with Z in metres, linked back by Line2DID. A sample on NoData takes the
/// elevation of the nearest valid sample along the line, marked on the map and noted.
class clsConstruct3DLine final : public shell::RequestCommand
{
  public:
    std::string Caption() override { return "Construct 3D Line"; }
    std::string Message() override { return "Construct 3D Line"; }
    std::string Name() override { return "Construct3DLine"; }
    std::string Tooltip() override { return "Construct 3D Line"; }

    /// Whether both points lie in the same cell of the grid whose upper-left corner is (dXMin,
    /// dYMax) and whose cells are dCellSize wide.
    bool CheckSameCell(double dXMin, double dYMax, const platform::geometry::Point& pPoint1,
                       const platform::geometry::Point& pPoint2, double dCellSize) const;

  protected:
    std::int32_t HelpContext() const override { return 118; }
    shell::LayerRequest Request() const override;
    shell::DriverTexts Texts() const override;
    std::int32_t Worker(framework::QvProgWorkMgr& manager,
                        const std::shared_ptr<framework::QvLayers>& layers,
                        const std::string& title) override;
};

} // namespace tools::watershed
