#pragma once

#include "basin/server/ZPrepro.h"

namespace basin::server
{

/// "Lines 3D Prepro": the lines of Line2D draped on the DEMs of the units holding their
/// midpoints, written to Line3D with their NERINID in Line2DID. A vertex is written at each end
/// of every segment and at every cell along it (cell/2 + k x cell, those in the cells of the
/// segment's ends dropped), Z the cell value times the DEM's Z factor; NoData ends take the
/// value half a cell inwards (blue end, green source) or 0 (red), NoData samples 0 (red). Each
/// part of a line stays a path of its own, and a line with no vertex on its DEM is reported
/// and not written.
class WshPreproZLine final : public ZPreproCommand
{
  public:
    WshPreproZLine() { K_FUNCTIONNAME = "Lines 3D Prepro"; }
    std::string Caption() override { return "Lines 3D Prepro"; }
    std::int32_t HelpContextID() override { return 149; }
    std::string Message() override { return "ZLinesPrepro"; }
    std::string Name() override { return "Prepro3DLines"; }
    std::string Tooltip() override { return "Preprocess 3DLines"; }

    /// The line on the DEM; false with "CreateZCurve4 error <description>". The message of a
    /// true result is the last event's text (or the Z unit note), else empty.
    bool CreateZCurve4(const platform::geometry::Geometry& line,
                       const platform::raster::RasterDataset& dem,
                       platform::geometry::Geometry& zLine, std::string& message);

  protected:
    std::string Title() override { return "Preprocess 3D Lines"; }
    std::vector<std::string> LayerLists() override;
    std::vector<std::string> FieldDefinitions() override;
    std::string SuccessText() override { return "Preprocess 3D Lines successfully completed!"; }
    std::string FailureText() override { return "Error occurred while preprocessing 3D Lines!"; }
    Roles RoleNames() const override;
    platform::geometry::Geometry QueryGeometry(const platform::geometry::Geometry& shape) override;
    bool Drape(const platform::geometry::Geometry& shape,
               const platform::raster::RasterDataset& dem, platform::geometry::Geometry& draped,
               std::string& message) override
    {
        return CreateZCurve4(shape, dem, draped, message);
    }
};

} // namespace basin::server
