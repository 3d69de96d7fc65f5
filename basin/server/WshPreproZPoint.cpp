/*
 * Adapts the shared draping run to points. The overrides hand it the layer requests, field
 * definitions and texts, and CreateZPoint does the work on one feature. Failures there come back
 * as false with a message, so a single bad point is reported and the loop goes on.
 */
#include "basin/server/WshPreproZPoint.h"

#include "basin/params/ExtractParams.h"
#include "platform/com/Error.h"
#include "platform/host/Color.h"
#include "platform/raster/RasterDataset.h"

namespace basin::server
{

namespace geo = platform::geometry;

std::vector<std::string> WshPreproZPoint::LayerLists()
{
    const std::string tags = "Point2D,CUPolygon,Point3D";
    return {tags, "1,1,0", "0,0,2", "0,0,0", "1,4,1", "1,1,1", "", tags, tags, tags};
}

std::vector<std::string> WshPreproZPoint::FieldDefinitions()
{
    // The identifier fields are asked for on the requested layers themselves, as the lines'
    // are: definitions of other tags would attach to nothing.
    return {"CUPolygon, NAME, 1,4, 25, 0, 1, Name, Name, Name",
            "Point2D, NERINID, 1, 1, 8, 0, 1, NerinID, NerinID, NerinID",
            "Point3D, POINT2DID, 0, 1, 8, 0, 1, POINT2DID, POINT2DID, POINT2DID"};
}

ZPreproCommand::Roles WshPreproZPoint::RoleNames() const
{
    // The values fill Roles by position, so their order has to follow its member order.
    return {"Point2D",
            "Point3D",
            "POINT2DID",
            "point",
            "PreprocessZPointWk",
            "Errors found",
            "...",
            "Generating Z points.",
            "."};
}

bool WshPreproZPoint::CreateZPoint(const geo::Geometry& point,
                                   const platform::raster::RasterDataset& dem,
                                   geo::Geometry& zPoint, std::string& message)
{
    message.clear();
    try {
        double factor = 1;
        // This call can leave a note about the Z unit in the message; the catch below extends it,
        // while the NoData text replaces it.
        params::ExtractParams::GetDatasetZFactor(&dem, factor, &message);
        geo::Point at = point.AsPoint();
        const Elevation elevation = ElevationAt(dem, at);
        // The throw ends in the catch below, so the caller sees false and a text, not an
        // exception.
        if (!elevation.inside)
            throw platform::Error(platform::errors::kNotFound, "CreateZPoint",
                                  "The point lies outside " + dem.Name() + ".");
        // A cell of 134 with a factor of 1 gives z = 134.
        if (elevation.value) {
            at.z = *elevation.value * factor;
        } else {
            Mark(at, {255, 0, 0});
            message = "Null elevation value found for Point. Elevation was set to 0 and point was "
                      "flagged in red.";
            at.z = 0;
        }
        zPoint = geo::Geometry::MakePoint(at);
        zPoint.SetZAware(true);
        return true;
    } catch (const std::exception& e) {
        message += std::string(" \r\nCreateZPoint error ") + e.what();
        return false;
    }
}

} // namespace basin::server
