#pragma once

#include "basin/server/ZPrepro.h"

namespace basin::server
{

/// "Points 3D Prepro": the points of Point2D with the elevation of the DEM of the unit holding
/// them (the cell value times the DEM's Z factor; 0 and a red marker on NoData), written to
/// Point3D with their NERINID in POINT2DID; a point outside its DEM is reported, not written.
class WshPreproZPoint final : public ZPreproCommand
{
  public:
    WshPreproZPoint() { K_FUNCTIONNAME = "Points 3D Prepro"; }
    std::string Caption() override { return "Points 3D Prepro"; }
    std::int32_t HelpContextID() override { return 150; }
    std::string Message() override { return "Points 3D Prepro"; }
    std::string Name() override { return "Points3DPrepro"; }
    std::string Tooltip() override { return "Preprocess 3D Points"; }

    /// The point with its elevation; false with the message extended by " \r\nCreateZPoint
    /// error <description>" when it has none.
    bool CreateZPoint(const platform::geometry::Geometry& point,
                      const platform::raster::RasterDataset& dem,
                      platform::geometry::Geometry& zPoint, std::string& message);

  protected:
    std::string Title() override { return "Preprocess 3D Points"; }
    std::vector<std::string> LayerLists() override;
    std::vector<std::string> FieldDefinitions() override;
    std::string SuccessText() override { return "Preprocess 3D Points successfully completed!"; }
    std::string FailureText() override { return "Error occurred while preprocessing 3D Points!"; }
    Roles RoleNames() const override;
    platform::geometry::Geometry QueryGeometry(const platform::geometry::Geometry& shape) override
    {
        return shape;
    }
    bool Drape(const platform::geometry::Geometry& shape,
               const platform::raster::RasterDataset& dem, platform::geometry::Geometry& draped,
               std::string& message) override
    {
        return CreateZPoint(shape, dem, draped, message);
    }
};

} // namespace basin::server
